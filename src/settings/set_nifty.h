#pragma once

#include <QDialog>

#include <array>
#include <functional>

class Dialogs;
class QLabel;
class QLineEdit;
class QPushButton;
class SecretStore;
struct Settings;

// The account settings dialog (m_nifty, also opened by a dial that finds no ID
// or password): the five access points' phone numbers, the user ID and the
// password. OK puts them into the record as typed and has the file written.
class Set_Nifty : public QDialog {
  Q_OBJECT

 public:
  // `save` writes the settings file (the main window's SaveSettings); `secrets`
  // tells whether the password can go into the desktop's secret store.
  Set_Nifty(Settings& settings, Dialogs& dialogs, SecretStore& secrets, std::function<bool()> save,
            QWidget* parent = nullptr);

 private:
  void build(bool secretStore);
  void load();
  void ok();
  void showPasswordNote();

  Settings& settings_;
  Dialogs& dialogs_;
  std::function<bool()> save_;

  // Text1, Text4, Text5, Text6, Text7, Text2, Text3: top to bottom.
  std::array<QLineEdit*, 7> boxes_{};
  QLineEdit* Text3 = nullptr;
  // Only without a secret store: where the password is kept, and when it cannot be.
  QLabel* passwordNote_ = nullptr;
  QPushButton* SSCommand1 = nullptr;
  QPushButton* SSCommand2 = nullptr;
};
