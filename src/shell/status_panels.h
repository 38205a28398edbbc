#pragma once

#include <QObject>
#include <QString>

#include <array>

class QLabel;
class QProgressBar;
class QStatusBar;
class QTimer;

// StatusBar1's six panels, numbered from 1: messages, "CS" and "CD" lamps set
// by the program; date, time and Caps Lock kept current by the bar itself,
// the date and time when the minute turns, Caps Lock when a key or the
// program's activation may have changed it.
class StatusPanels : public QObject {
  Q_OBJECT

 public:
  static constexpr int kPanels = 6;

  explicit StatusPanels(QStatusBar* bar);

  QString text(int panel) const;
  void setText(int panel, const QString& text);
  QLabel* panel(int index) const { return panels_.at(static_cast<size_t>(index)); }

  // Refreshes the date, time and Caps Lock panels now.
  void refresh();
  // Panel 6 anew from the keyboard.
  void refreshCapsLock();

  // A running transfer's progress beside the panels, leaving panel 1's text
  // alone: the bytes so far, and the percentage once the size is known.
  void showTransferProgress(qint64 bytes, qint64 total);
  void hideTransferProgress();
  // Another activity in the same place: `text` on a bar at `value` of `maximum`.
  void showActivity(const QString& text, int value, int maximum);
  QProgressBar* transferProgress() const { return progress_; }

 Q_SIGNALS:
  // A mouse button was pressed anywhere on the bar.
  void clicked();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refreshTime();

  std::array<QLabel*, kPanels + 1> panels_{};
  QTimer* timer_;
  QProgressBar* progress_;
  int progressWidth_ = 0;  // for a byte count; wider texts widen it
};
