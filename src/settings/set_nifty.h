#pragma once

#include "settings/nifty_choice.h"

#include <QDialog>

#include <array>

class Dialogs;
class QLabel;
class QLineEdit;
class QPushButton;
class SecretStore;

// The account settings dialog (m_nifty, also opened by a dial that finds no ID
// or password): the five access points' phone numbers, the user ID and the
// password. OK hands them over as typed through `chosen` and closes; a text
// the settings file could not hold is refused first.
class Set_Nifty : public QDialog {
  Q_OBJECT

 public:
  // `secrets` tells whether the password can go into the desktop's secret store.
  Set_Nifty(const NiftyChoice& shown, Dialogs& dialogs, SecretStore& secrets, QWidget* parent = nullptr);

 Q_SIGNALS:
  void chosen(const NiftyChoice& choice);

 private:
  void build(bool secretStore);
  void load(const NiftyChoice& shown);
  void ok();
  void showPasswordNote();

  Dialogs& dialogs_;

  // Text1, Text4, Text5, Text6, Text7, Text2, Text3: top to bottom.
  std::array<QLineEdit*, 7> boxes_{};
  QLineEdit* Text3 = nullptr;
  // Only without a secret store: where the password is kept, and when it cannot be.
  QLabel* passwordNote_ = nullptr;
  QPushButton* SSCommand1 = nullptr;
  QPushButton* SSCommand2 = nullptr;
};
