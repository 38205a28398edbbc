#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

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
