#pragma once

#include <QObject>
#include <QString>

#include <array>

class ActivityBar;
class Clock;
class StatusAnnouncer;
class ElidedLabel;
class QLabel;
class QStatusBar;
class QTimer;
class QWidget;
struct TransferProgress;

// StatusBar1's six panels, numbered from 1: messages, "CS" and "CD" lamps set
// by the program; date, time and Caps Lock kept current by the bar itself,
// the date and time when the minute turns, Caps Lock when a key or the
// program's activation may have changed it. The messages and the activity
// area share what the others leave and cut a text that does not fit (whole in
// its tooltip): no text widens the window. Each panel's accessible name says
// what it is and what it shows; a new message and a transfer's every tenth are
// told to a screen reader.
class StatusPanels : public QObject {
  Q_OBJECT

 public:
  static constexpr int kPanels = 6;

  StatusPanels(QStatusBar* bar, Clock& clock);

  QString text(int panel) const;
  void setText(int panel, const QString& text);
  // Tells a screen reader what the panels do not show (the end of a call, text missed elsewhere), as it
  // is told the messages.
  void announce(const QString& text);
  QLabel* panel(int index) const { return panels_.at(static_cast<size_t>(index)); }

  // Refreshes the date, time and Caps Lock panels now.
  void refresh();
  // Panel 6 anew from the keyboard.
  void refreshCapsLock();

  // A running transfer's progress beside the panels, leaving panel 1's text
  // alone: the file, the bytes so far, the percentage once the size is known
  // and the rate.
  void showTransferProgress(const TransferProgress& progress);
  void hideTransferProgress();
  // Another activity in the same place: `text` on a bar at `value` of `maximum`.
  void showActivity(const QString& text, int value, int maximum);
  ActivityBar* transferProgress() const { return progress_; }
  // A control that belongs to the activity shown (hidden until then), placed just after it.
  void addAfterProgress(QWidget* control);

 Q_SIGNALS:
  // A mouse button was pressed anywhere on the bar.
  void clicked();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refreshTime();
  void nameStatus(int panel);

  std::array<QLabel*, kPanels + 1> panels_{};
  ElidedLabel* messages_;  // panel 1
  QTimer* timer_;
  ActivityBar* progress_;
  StatusAnnouncer* announcer_;
  int toldTenth_ = -1;
};
