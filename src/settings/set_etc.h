#pragma once

#include "settings/screen_look.h"

#include <QDialog>
#include <QHash>

class Comm;
class QPushButton;
class QRadioButton;

// The terminal screen settings dialog (m_other): background colour, text
// colour and font. The terminal itself holds the working values: an option
// shows its look on the terminal as soon as it gets the focus, OK hands what
// the terminal shows over through `chosen`, and every closing puts the stored
// look (after OK the chosen one) back on it. Placed centred and modal; exec() it.
class Set_etc : public QDialog {
  Q_OBJECT

 public:
  // `stored` is the look the settings record holds.
  Set_etc(Comm& comm, const ScreenLook& stored, QWidget* parent = nullptr);

  void done(int result) override;

 Q_SIGNALS:
  void chosen(const ScreenLook& look);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void build();
  void markFromTerminal();
  void ok();

  Comm& comm_;
  ScreenLook stored_;
  const ScreenLook opened_;
  QHash<QRadioButton*, const ScreenOption*> options_;
  QPushButton* Command1 = nullptr;
  QPushButton* Command2 = nullptr;
};
