#pragma once

#include <QObject>
#include <QString>

class Clock;
class ClockTimer;
class StatusPanels;

// The progress area beside the status panels during a long wait: what the
// program waits for and how long of its limit has passed, so a dial that
// waits up to a minute for the modem's answer does not look hung. Panel
// texts stay as the procedures set them. Short notices use the same place.
class WaitFeedback : public QObject {
  Q_OBJECT

 public:
  WaitFeedback(StatusPanels& panels, Clock& clock, QObject* parent = nullptr);

  // Shown from the first second on, so waits the host answers at once do
  // not flash and leave a notice standing; an empty `expected` is a pause.
  void begin(const QString& expected, qint64 limitMs);
  // Text arriving has lengthened the running wait beyond its limit.
  void lengthened();
  void end();
  // `text` for `programMs`, unless a long wait or a transfer takes the place first.
  void notice(const QString& text, int programMs);

  // The text a wait shows after `elapsedMs` of its `limitMs`, which arriving text may have lengthened.
  static QString waitText(const QString& expected, qint64 elapsedMs, qint64 limitMs, bool lengthened);

 private:
  void tick();

  StatusPanels& panels_;
  Clock& clock_;
  ClockTimer* ticks_;
  ClockTimer* noticeEnd_;
  QString expected_;
  qint64 startedMs_ = 0;
  qint64 limitMs_ = 0;
  bool shown_ = false;  // the running wait has replaced whatever stood there
  bool lengthened_ = false;
};
