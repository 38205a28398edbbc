#pragma once

#include "core/modem_words.h"
#include "modem/dial_plan.h"

#include <QByteArray>
#include <QHash>
#include <QtGlobal>

#include <array>
#include <optional>

// What one step of the modem produced.
struct ModemOutput {
  QByteArray toDte;               // echo and result words, or the far end's data
  QByteArray toRemote;            // the terminal's data, in data mode
  std::optional<int> answeredBy;  // a call came up, answered by this access network
  bool callEnded = false;         // the modem hung up a call, or gave up a call being placed
  bool carrierWaitOver = false;   // ... given up because no carrier came within S7
  // A Placed call to make, with what followed "D".
  std::optional<QByteArray> placeCall;
};

// A Hayes-compatible modem as the terminal sees it: command mode with echo and
// result words (E, V, Q, X, M, L, N, W, Y, T, P, D, H, O, Z, S registers, &F,
// &C, &D, &K, &Q, &S, &W, \N, \K, %C, %E, +IFC, +ES, +DS, +MS and their kin; anything else
// or out of range is an "ERROR"), dialling into the simulated telephone
// network (see DialPlan) or through its owner to other hosts, data mode left by "+++" with the full S12 guard
// time before and after, DTR, carrier. Fed bytes and time; it keeps no timers and tells its next deadline.
class HayesModem {
 public:
  explicit HayesModem(NumberPlan plan = dialPlan);

  // Bytes from the terminal. A modem that is switched off takes none.
  void feed(const QByteArray& bytes, qint64 now, ModemOutput& out);
  void tick(qint64 now, ModemOutput& out);
  std::optional<qint64> nextDeadline() const;

  // Data from the far end, passed on in data mode only.
  void fromRemote(const QByteArray& bytes, ModemOutput& out);
  // The far end hung up or the line was lost: "NO CARRIER".
  void carrierLost(ModemOutput& out);
  // How a Placed call went: Answer connects; Busy, NoCarrier and the others
  // end the dial with their result word. A call that is no longer being placed is left alone.
  void callOutcome(DialPlan::Outcome outcome, qint64 now, ModemOutput& out);
  // A call comes up at once in data mode, as if dialled and answered, without result words.
  void answerNow(int road, qint64 now, ModemOutput& out);
  // DTR off for S25 hundredths of a second (0.05 s at first) acts as &D says;
  // by default the modem hangs up.
  void setDtr(bool on, qint64 now);
  // The owner placing a call asks the user something first (a host key to
  // trust, a password): S7 stops counting while it asks, and counts afresh
  // after, as no one should have to answer against the modem's clock.
  void holdCarrierWait(bool held, qint64 now);
  void setPowered(bool on) { powered_ = on; }
  // The terminal's speed, which "CONNECT" reports.
  void setDteSpeed(int bitsPerSecond) { dteSpeed_ = bitsPerSecond; }

  bool powered() const { return powered_; }
  bool inCall() const { return mode_ == Mode::OnLine || mode_ == Mode::OnLineCommand; }
  bool onLine() const { return mode_ == Mode::OnLine; }
  bool carrierDetect() const { return profile_.dcdMode == 0 || inCall(); }

 private:
  enum class Mode { Command, Dialing, OnLine, OnLineCommand };
  using Result = ModemResult;

  struct Profile {
    int echo = 1;
    int verbose = 1;
    int quiet = 0;
    int extendedResults = 4;  // X: which failures have words of their own
    int speaker = 1;
    int volume = 1;
    int autoMode = 1;        // N
    int connectMessage = 0;  // W
    int longSpace = 0;       // Y
    int dcdMode = 1;         // &C
    int dtrMode = 2;         // &D
    int flowControl = 3;     // &K
    int dsrMode = 0;         // &S
    int errorControl = 3;    // \N
    int compression = 3;     // %C
    int asyncMode = 5;       // &Q: with error control
    int lineQuality = 2;     // %E: retrain, fall back and forward
    int breakControl = 5;    // \K: a break travels in sequence with the data
    bool pulse = false;
    std::array<int, 256> s{};
    QHash<QByteArray, QByteArray> extended;  // "+IFC" and its kin, by name, as last set
  };
  static Profile factoryProfile();

  void commandByte(char c, qint64 now, ModemOutput& out);
  void execute(const QByteArray& line, qint64 now, ModemOutput& out);
  // Runs the commands after "AT"; the result to report, none while a dial goes on.
  std::optional<Result> run(const QByteArray& commands, qint64 now, ModemOutput& out);
  bool extended(const QByteArray& commands, qsizetype& i, ModemOutput& out);
  Result setting(char letter, char prefix, int value, qint64 now, ModemOutput& out);
  void startDial(const QByteArray& dialString, qint64 now, ModemOutput& out);
  void finishDial(qint64 now, ModemOutput& out);
  void onLineByte(char c, qint64 now, ModemOutput& out);
  void flushEscape(ModemOutput& out);
  void actOnDtrDrop(ModemOutput& out);
  void hangUp(ModemOutput& out);
  void enterDataMode(qint64 now);
  void report(Result result, ModemOutput& out) const;
  QByteArray lineEnd() const;
  qint64 guardMs() const;

  Profile profile_;
  Profile stored_;  // what &W kept and Z brings back
  Mode mode_ = Mode::Command;
  bool powered_ = true;
  int dteSpeed_ = 57600;
  QByteArray commandLine_;

  NumberPlan numberPlan_;
  DialPlan plan_;
  std::optional<qint64> dialDoneAt_;

  qint64 lastDataAt_ = 0;
  int heldEscapes_ = 0;
  std::optional<qint64> escapeDoneAt_;

  bool dtr_ = true;
  std::optional<qint64> dtrActsAt_;
};
