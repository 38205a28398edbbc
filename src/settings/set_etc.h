#pragma once

#include "settings/screen_look.h"

#include <QDialog>
#include <QHash>

#include <functional>

class Comm;
class QPushButton;
class QRadioButton;
struct Settings;

// The terminal screen settings dialog (m_other): background colour, text
// colour and font. The terminal itself holds the working values: an option
// shows its look on the terminal as soon as it gets the focus, OK keeps what
// the terminal shows, and every closing puts the stored look back on it.
// Placed centred and modal; exec() it.
class Set_etc : public QDialog {
  Q_OBJECT

 public:
  // `save` writes the settings file (the main window's SaveSettings).
  Set_etc(Comm& comm, Settings& settings, std::function<bool()> save, QWidget* parent = nullptr);

  void done(int result) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void build();
  void markFromTerminal();
  void ok();

  Comm& comm_;
  Settings& settings_;
  std::function<bool()> save_;
  const ScreenLook opened_;
  QHash<QRadioButton*, const ScreenOption*> options_;
  QPushButton* Command1 = nullptr;
  QPushButton* Command2 = nullptr;
};
