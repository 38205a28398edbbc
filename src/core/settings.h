#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// A list of the settings file: its count, held as text as the file has it
// ("0" for an empty list), and up to 50 items numbered from 1.
struct SettingsList {
  static constexpr int kMaxItems = 50;

  QString count = QStringLiteral("0");
  std::array<QString, kMaxItems> items;  // items[0] is item 1; beyond the count they mean nothing

  // The count as a number: nothing unless it is plain decimal digits for 0..50.
  std::optional<int> itemCount() const;
  // The items 1..count; an unusable count reads as none.
  QStringList used() const;
  // Replaces the list; at most kMaxItems of `values` are taken.
  void assign(const QStringList& values);

  // Same count text and same items 1..count; the slots beyond the count are not compared.
  bool operator==(const SettingsList& other) const;
};

// The one settings record of the program; the fields in the order of the file.
struct Settings {
  QString Reserved1;
  QString Reserved2;
  QString DialType;
  QString PhoneRoad2;
  QString PhoneRoad3;
  QString PhoneRoad4;
  QString PhoneRoad5;
  QString PhoneRoad7;
  QString ModemInit;
  QString PortSettings;
  QString AccessPoint;
  QString UserId;
  QString PasswordCode;
  QString Password;  // memory only
  SettingsList GoList;
  SettingsList CmdList;
  qint16 ScreenBack = 0;
  qint16 ScreenFore = 15;
  QString ScreenFont;
  qint16 CommPort = 1;
  SettingsList AddrIdList;
  SettingsList AddrList;
  QString AutoDial;
  QString AutoGo;
  QString AutoMail;
  QString LogSave;

  // A fresh installation's record (no settings file yet).
  static Settings defaults();

  bool operator==(const Settings&) const = default;

  // Only the exact yes-words switch a feature on.
  bool autoDial() const { return AutoDial == QStringLiteral("D_Yes"); }
  bool autoGo() const { return AutoGo == QStringLiteral("G_Yes"); }
  bool autoMail() const { return AutoMail == QStringLiteral("M_Yes"); }
  bool logSaveAsks() const { return LogSave == QStringLiteral("L_Yes"); }
};
