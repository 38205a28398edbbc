#pragma once

#include "settings/opt_choice.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QPushButton;
class QRadioButton;

// The extension options dialog (m_Omake): the three automatic actions and
// whether quitting asks before keeping the day's communication log. OK hands
// the choice over through `chosen` and closes.
class Set_Opt : public QDialog {
  Q_OBJECT

 public:
  explicit Set_Opt(const OptChoice& shown, QWidget* parent = nullptr);

 Q_SIGNALS:
  void chosen(const OptChoice& choice);

 private:
  void build();
  void mark(const OptChoice& choice);
  void ok();

  // SSCheck3, SSCheck4, SSCheck5: AutoDial, AutoGo, AutoMail.
  std::array<QCheckBox*, 3> checks_{};
  QRadioButton* SSOption1 = nullptr;
  QRadioButton* SSOption2 = nullptr;
  QPushButton* SSCommand3 = nullptr;
  QPushButton* SSCommand1 = nullptr;
  QPushButton* SSCommand2 = nullptr;
};
