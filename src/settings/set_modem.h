#pragma once

#include "core/comm_error.h"

#include <QDialog>

#include <array>
#include <functional>

class Comm;
class Dialogs;
class QLineEdit;
class QPushButton;
class QRadioButton;
struct Settings;

// The modem settings dialog (m_modem): serial port, DTE speed, tone or pulse
// dialling and the extra modem command. Unlike the other settings dialogs it
// acts on the line at once: OK reopens the port with the new choice, has the
// record saved and the modem reset, and a choice the port refuses is reported
// and put back to one that works while the dialog stays open.
class Set_Modem : public QDialog {
  Q_OBJECT

 public:
  // `save` writes the settings file (the main window's SaveSettings); `hangUp`
  // resets the modem (HangUpLine) and may serve events for a few seconds.
  Set_Modem(Settings& settings, Comm& comm, Dialogs& dialogs, std::function<bool()> save,
            std::function<void()> hangUp, QWidget* parent = nullptr);

  // The cancel path, taken by ｷｬﾝｾﾙ, Escape and the close box alike.
  void reject() override;

 private:
  void build();
  void load();
  void ok();
  CommResult applyToPort();
  void recover(const CommError& error);
  void reopenAfterRecovery();
  void refuse(const QString& text);

  Settings& settings_;
  Comm& comm_;
  Dialogs& dialogs_;
  std::function<bool()> save_;
  std::function<void()> hangUp_;
  // A refused choice may have left the record ahead of the port.
  bool refused_ = false;
  bool hangingUp_ = false;

  std::array<QRadioButton*, 4> ports_{};
  std::array<QRadioButton*, 6> speeds_{};
  QRadioButton* Option5 = nullptr;
  QRadioButton* Option6 = nullptr;
  QLineEdit* Text3 = nullptr;
  QPushButton* Command1 = nullptr;
  QPushButton* Command2 = nullptr;
};
