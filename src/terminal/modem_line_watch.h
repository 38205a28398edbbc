#pragma once

#include <QObject>

#include <atomic>
#include <thread>

// Waits in the kernel (TIOCMIWAIT) for a serial port's modem lines to change,
// on a thread of its own, so that a call sitting idle wakes nobody: polling the
// lines instead would wake the program several times a second. The owner reads
// the lines itself when told they changed.
class ModemLineWatch final : public QObject {
  Q_OBJECT

 public:
  explicit ModemLineWatch(QObject* parent = nullptr) : QObject(parent) {}
  ~ModemLineWatch() override { stop(); }
  ModemLineWatch(const ModemLineWatch&) = delete;
  ModemLineWatch& operator=(const ModemLineWatch&) = delete;

  // Watches the device open as `fd`, which must stay open until stop().
  void start(int fd);
  // Returns once the thread has ended; `changed` and `failed` are not emitted after this.
  void stop();
  bool running() const { return thread_.joinable(); }

 Q_SIGNALS:
  // A line may have changed (also once at the start): the owner reads them.
  void changed();
  // The driver cannot wait for the lines (errno's value); the owner polls instead.
  void failed(int error);

 private:
  void watch(int fd, int generation);
  void post(int generation, bool failedToWait, int error);

  std::thread thread_;
  std::atomic<bool> stopping_ = false;
  std::atomic<bool> finished_ = false;
  // Changed by every start() and stop(): a notice posted under another value is dropped.
  std::atomic<int> generation_ = 0;
};
