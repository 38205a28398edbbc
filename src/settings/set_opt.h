#pragma once

#include <QDialog>

#include <array>
#include <functional>

class QCheckBox;
class QPushButton;
class QRadioButton;
struct Settings;

// The extension options dialog (m_Omake): the three automatic actions and
// whether quitting asks before keeping the day's communication log.
class Set_Opt : public QDialog {
  Q_OBJECT

 public:
  // `save` writes the settings file (the main window's SaveSettings).
  Set_Opt(Settings& settings, std::function<bool()> save, QWidget* parent = nullptr);

 private:
  void build();
  void load();
  void ok();
  void standard();

  Settings& settings_;
  std::function<bool()> save_;

  // SSCheck3, SSCheck4, SSCheck5: AutoDial, AutoGo, AutoMail.
  std::array<QCheckBox*, 3> checks_{};
  QRadioButton* SSOption1 = nullptr;
  QRadioButton* SSOption2 = nullptr;
  QPushButton* SSCommand3 = nullptr;
  QPushButton* SSCommand1 = nullptr;
  QPushButton* SSCommand2 = nullptr;
};
