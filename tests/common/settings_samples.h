#pragma once

#include "core/settings.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTest>

// Records and printing shared by the settings tests.

// QCOMPARE prints both records field by field when they differ.
inline char* toString(const Settings& s) {
  QStringList lines{s.Reserved1,   s.Reserved2,  s.DialType,     s.PhoneRoad2, s.PhoneRoad3,
                    s.PhoneRoad4,  s.PhoneRoad5, s.PhoneRoad7,   s.ModemInit,  s.PortSettings,
                    s.AccessPoint, s.UserId,     s.PasswordCode, s.Password};
  for (const SettingsList* list : {&s.GoList, &s.CmdList}) lines << list->count << list->used();
  lines << QString::number(s.ScreenBack) << QString::number(s.ScreenFore) << s.ScreenFont
        << QString::number(s.CommPort);
  for (const SettingsList* list : {&s.AddrIdList, &s.AddrList}) lines << list->count << list->used();
  lines << s.AutoDial << s.AutoGo << s.AutoMail << s.LogSave;
  return qstrdup(lines.join(QStringLiteral(" | ")).toUtf8().constData());
}

// A record that uses every kind of content the file must carry: half-width
// katakana, commas, Japanese list items, a backslash, a negative integer.
inline Settings sampleSettings(int itemsPerList) {
  Settings s = Settings::defaults();
  s.Reserved1 = QStringLiteral("ﾃｽﾄ版 1.0");
  s.Reserved2 = QStringLiteral("r2, with a comma");
  s.DialType = QStringLiteral("ﾊﾟﾙｽﾀﾞｲﾔﾙ");
  s.PhoneRoad2 = QStringLiteral("03-5471-5800");
  s.PhoneRoad3 = QStringLiteral("0,06-6345-1234");
  s.PhoneRoad7 = QStringLiteral("011-222-3333");
  s.ModemInit = QStringLiteral("&K3\\N3");
  s.PortSettings = QStringLiteral("9600,n,8,1");
  s.AccessPoint = QStringLiteral("FENICS-LOAD7");
  s.UserId = QStringLiteral("GHA01234");
  s.PasswordCode = QStringLiteral("979899");
  QStringList go, cmd, ids, addresses;
  for (int i = 1; i <= itemsPerList; ++i) {
    go << QStringLiteral("FORUM%1 ( 日本語, ｶﾅ表示 %1 )").arg(i);
    cmd << QStringLiteral("CMD%1").arg(i);
    ids << QStringLiteral("PCS%1").arg(i, 5, 10, QLatin1Char('0'));
    addresses << QStringLiteral("山田 太郎%1 ( ｿﾌﾄ課 )").arg(i);
  }
  s.GoList.assign(go);
  s.CmdList.assign(cmd);
  s.AddrIdList.assign(ids);
  s.AddrList.assign(addresses);
  s.ScreenBack = -1;
  s.ScreenFore = 14;
  s.ScreenFont = QStringLiteral("Terminal");
  s.CommPort = 4;
  s.AutoDial = QStringLiteral("D_Yes");
  s.AutoGo = QStringLiteral("G_Yes");
  s.AutoMail = QStringLiteral("M_Yes");
  s.LogSave = QStringLiteral("L_Yes");
  return s;
}

// The file's lines without their line ends.
inline QList<QByteArray> fileLines(const QByteArray& bytes) {
  QList<QByteArray> lines = bytes.split('\n');
  if (!lines.isEmpty() && lines.constLast().isEmpty()) lines.removeLast();
  for (QByteArray& line : lines) {
    if (line.endsWith('\r')) line.chop(1);
  }
  return lines;
}

inline QByteArray crlfJoined(const QList<QByteArray>& lines) {
  QByteArray bytes;
  for (const QByteArray& line : lines) bytes += line + "\r\n";
  return bytes;
}
