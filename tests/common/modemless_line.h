#pragma once

#include "core/clock.h"
#include "core/line.h"
#include "core/modem_words.h"
#include "sim/sim_line.h"

#include <QPointer>

#include <utility>

// The simulated modem behind a line that carries no modem lines, as a
// pseudo-terminal or a virtual modem gives one: the program's DTR never
// reaches the modem, and the carrier is what the modem's words say. The modem
// can be made to answer late.
class ModemlessLine final : public Line {
 public:
  explicit ModemlessLine(Clock& clock) : clock_(clock), sim_(new SimLine(clock, this)) {
    connect(sim_, &Line::readyRead, this, [this] { arrive(sim_->readAll()); });
  }

  QString deviceName() const override { return QStringLiteral("modemless-line"); }
  CommResult open(const LineParameters& parameters) override { return sim_->open(parameters); }
  CommResult setParameters(const LineParameters& parameters) override {
    return sim_->setParameters(parameters);
  }
  void close() override {
    sim_->close();
    words_.reset();
    pending_.clear();
  }
  bool isOpen() const override { return sim_->isOpen(); }

  void write(const QByteArray& bytes) override {
    words_.toModem(bytes);
    sim_->write(bytes);
  }
  QByteArray readAll() override { return std::exchange(pending_, {}); }

  bool hasModemLines() const override { return false; }
  void setDtr(bool) override {}
  void setBreak(bool on) override { sim_->setBreak(on); }
  bool clearToSend() const override { return isOpen(); }
  bool carrierDetect() const override { return isOpen() && words_.carrier(); }

  SimLine& sim() { return *sim_; }
  // Program milliseconds by which everything the modem says comes late.
  int answerDelayMs = 0;

 private:
  void arrive(const QByteArray& bytes) {
    if (answerDelayMs <= 0) return hand(bytes);
    ClockTimer::singleShot(clock_, answerDelayMs, this, [this, bytes] { hand(bytes); });
  }
  void hand(const QByteArray& bytes) {
    if (!isOpen() || bytes.isEmpty()) return;
    pending_ += bytes;
    const bool changed = words_.fromModem(bytes);
    const QPointer<ModemlessLine> alive(this);
    Q_EMIT readyRead();
    if (alive && changed) Q_EMIT modemLinesChanged();
  }

  Clock& clock_;
  SimLine* sim_;
  WordCarrier words_;
  QByteArray pending_;
};
