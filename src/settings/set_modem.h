#pragma once

#include "settings/modem_choice.h"

#include <QDialog>

#include <array>
#include <functional>

class Dialogs;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The modem settings dialog (m_modem): serial port, DTE speed, tone or pulse
// dialling and the extra modem command. OK hands the choice over through
// `chosen` and leaves the dialog open: the line may refuse it, which the
// dialog then shows (showRefusal), or take it, when the dialog closes after
// the modem has been reset (finish).
class Set_Modem : public QDialog {
  Q_OBJECT

 public:
  Set_Modem(const ModemChoice& shown, Dialogs& dialogs, QWidget* parent = nullptr);

  // Tells why the line refused the choice and marks what it was put back on.
  void showRefusal(const ModemOutcome& outcome);
  // Runs `reset` (the save and the modem reset, which serves events for a few
  // seconds) under the hourglass with the buttons off, then closes as accepted.
  void finish(const std::function<void()>& reset);

  // The cancel path, taken by ｷｬﾝｾﾙ, Escape and the close box alike.
  void reject() override;

 Q_SIGNALS:
  void chosen(const ModemChoice& choice);

 private:
  void build();
  void load();
  void ok();
  ModemChoice choice() const;
  void refuse(const QString& text);

  Dialogs& dialogs_;
  const ModemChoice shown_;
  bool resetting_ = false;

  std::array<QRadioButton*, 4> ports_{};
  std::array<QRadioButton*, 6> speeds_{};
  QRadioButton* Option5 = nullptr;
  QRadioButton* Option6 = nullptr;
  QLineEdit* Text3 = nullptr;
  QPushButton* Command1 = nullptr;
  QPushButton* Command2 = nullptr;
};
