#pragma once

#include <QByteArray>
#include <QList>

#include <optional>
#include <span>

// A Hayes modem's results.
enum class ModemResult { Ok, Connect, NoCarrier, Error, NoDialTone, Busy, NoAnswer };

// One result as a modem says it: its word (ATV1) and its number (ATV0), and
// whether it ends a dial that did not reach the far end.
struct ResultWord {
  ModemResult result;
  const char* word;
  int number;
  bool dialFailed;
};

// The result words, one table for the program's own modem, its waits and
// its dialers. A result's first word is the one the program's modem says;
// "NO DIALTONE" is other modems' spelling of "NO DIAL TONE".
std::span<const ResultWord> resultWords();
const ResultWord& resultWord(ModemResult result);
// The result a line says, blanks around it aside: a word, "CONNECT" also
// with a speed or a protocol after it ("CONNECT 57600", "CONNECT/ARQ"); with
// `numbers`, also a bare number, as from a modem told ATV0.
std::optional<ModemResult> resultOf(const QByteArray& line, bool numbers = false);

// Splits a byte stream into lines at CR or LF, across chunks. A line without
// modem lines has only the text on it to tell what the modem did, and the
// words that matter are short: a longer line is not a modem's and is skipped,
// so host text without line ends costs no memory.
class ByteLineSplitter {
 public:
  // The non-empty lines this chunk completes, without their line ends.
  QList<QByteArray> feed(const QByteArray& bytes);
  void reset();

 private:
  static constexpr qsizetype kLongestLine = 80;
  QByteArray current_;
  bool tooLong_ = false;
};

// What a result word of the modem says about the carrier: "CONNECT" (with or
// without a speed) brings it, "NO CARRIER" ends it; other lines say nothing.
std::optional<bool> carrierFromResultWord(const QByteArray& line);

// A command line that hangs the modem up ("ATH", "ATH0"), also when the
// escape "+++" ran into it for want of a line end.
bool isHangUpCommand(const QByteArray& line);

// A command line that dials ("ATDT 123", "AT&D2DP123", "ATD host:port"): a D
// command among its commands; "&D", "\\D" and "%D" are other commands.
bool isDialCommand(const QByteArray& line);

// The carrier of a line without modem lines, as the modem's words tell it:
// "CONNECT" brings it, "NO CARRIER" ends it, and so does the "OK" with which
// the modem answers a hang-up command the terminal sent; the command alone
// ends nothing, as a modem that took it for data still holds the line.
class WordCarrier {
 public:
  bool carrier() const { return carrier_; }
  // True when these bytes from the modem changed the carrier.
  bool fromModem(const QByteArray& bytes);
  void toModem(const QByteArray& bytes);
  void reset();

 private:
  ByteLineSplitter in_;
  ByteLineSplitter out_;
  bool carrier_ = false;
  bool hangUpAsked_ = false;
};
