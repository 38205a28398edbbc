#include "core/lrzsz.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <array>

namespace {

constexpr char kZdle = 0x18;
constexpr qsizetype kWordsKept = 4;
constexpr int kUnacknowledgedSeconds = 10;

const char* const kPrograms[3][2] = {
    // download, upload
    {"rz", "sz"},
    {"rb", "sb"},
    {"rx", "sx"},
};

}  // namespace

ToolCommand lrzszCommand(const FileTransferJob& job, int lineBytesPerSecond) {
  const bool upload = job.direction == FileDirection::Upload;
  ToolCommand command{QString::fromLatin1(kPrograms[static_cast<int>(job.protocol)][upload ? 1 : 0]),
                      {QStringLiteral("--binary"), QStringLiteral("-vv")}};
  if (!upload) command.arguments << QStringLiteral("-E") << QStringLiteral("-R");
  // sz makes a window below 256 bytes 256; YMODEM and XMODEM wait for each block's answer anyway.
  if (upload && job.protocol == FileProtocol::Zmodem)
    command.arguments << QStringLiteral("-w")
                      << QString::number(std::max(lineBytesPerSecond, 1) * kUnacknowledgedSeconds);
  if (upload || job.protocol == FileProtocol::Xmodem) command.arguments << QStringLiteral("--") << job.files;
  return command;
}

ToolCommand lrzszResumeCommand() {
  return {QStringLiteral("rz"),
          {QStringLiteral("--binary"), QStringLiteral("-vv"), QStringLiteral("--resume")}};
}

namespace {

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

int hexValue(char c) { return c <= '9' ? c - '0' : c - 'a' + 10; }

// ZMODEM's CRC-16 (CCITT, polynomial 0x1021, starting at 0) over a header's type and data.
quint16 headerCrc(const std::array<quint8, 5>& bytes) {
  quint16 crc = 0;
  for (const quint8 byte : bytes) {
    crc ^= quint16(byte << 8);
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
  }
  return crc;
}

// How many bytes from the ZDLE at `at` on fit an opening header so far (at
// most a whole one), the frame type limited to ZRQINIT and ZRINIT.
qsizetype openingFits(const QByteArray& bytes, qsizetype at) {
  static const QByteArray start = QByteArray(1, kZdle) + "B0";
  qsizetype n = 0;
  for (; n < ZmodemDetector::kHeaderLength - 2 && at + n < bytes.size(); ++n) {
    const char c = bytes.at(at + n);
    const bool fits = n < start.size()    ? c == start.at(n)
                      : n == start.size() ? c == '0' || c == '1'
                                          : isHexDigit(c);
    if (!fits) break;
  }
  return n;
}

// The header's type, data and CRC in hex begin after the ZDLE at `at` and 'B'.
bool crcHolds(const QByteArray& bytes, qsizetype at) {
  std::array<quint8, 5> data{};
  for (std::size_t i = 0; i < data.size(); ++i) {
    const qsizetype hex = at + 2 + 2 * qsizetype(i);
    data[i] = quint8(hexValue(bytes.at(hex)) << 4 | hexValue(bytes.at(hex + 1)));
  }
  const qsizetype crc = at + 12;
  const quint16 sent = quint16(hexValue(bytes.at(crc)) << 12 | hexValue(bytes.at(crc + 1)) << 8 |
                               hexValue(bytes.at(crc + 2)) << 4 | hexValue(bytes.at(crc + 3)));
  return headerCrc(data) == sent;
}

}  // namespace

// The header's "**" may come as one '*': receivers skip to the ZDLE after
// any number of them.
std::optional<ZmodemDetector::Found> ZmodemDetector::feed(const QByteArray& bytes) {
  const qsizetype carried = tail_.size();
  const QByteArray seen = tail_ + bytes;
  tail_.clear();
  for (qsizetype zdle = seen.indexOf(kZdle, 1); zdle > 0; zdle = seen.indexOf(kZdle, zdle + 1)) {
    if (seen.at(zdle - 1) != '*') continue;
    const qsizetype at = zdle >= 2 && seen.at(zdle - 2) == '*' ? zdle - 2 : zdle - 1;
    const qsizetype fits = openingFits(seen, zdle);
    if (fits == kHeaderLength - 2 && crcHolds(seen, zdle))
      return Found{seen.at(zdle + 3) == '0' ? Header::ZrqInit : Header::ZrInit, at - carried};
    // A start cut off by the end of what came is held for the next piece.
    if (zdle + fits == seen.size()) {
      tail_ = seen.mid(at);
      return std::nullopt;
    }
  }
  if (seen.endsWith('*')) tail_ = seen.endsWith("**") ? QByteArray("**") : QByteArray("*");
  return std::nullopt;
}

namespace {

// A hex header: "**" ZDLE 'B', type, four bytes of data and the CRC in hex,
// then CR and LF with its high bit set (ZFIN sends no XON after it).
constexpr qsizetype kFinLength = ZmodemEnd::kFinLength;

bool fitsFin(char c, qsizetype at) {
  static const QByteArray start = QByteArray("**") + kZdle + "B08";
  if (at < start.size()) return c == start.at(at);
  if (at < kFinLength - 2) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
  if (at == kFinLength - 2) return c == '\r';
  return c == '\n' || c == '\x8a';
}

// How many bytes from `from` on fit a ZFIN header, at most a whole one.
qsizetype finFits(const QByteArray& bytes, qsizetype from) {
  qsizetype at = 0;
  while (at < kFinLength && from + at < bytes.size() && fitsFin(bytes.at(from + at), at)) ++at;
  return at;
}

}  // namespace

std::optional<qsizetype> ZmodemEnd::feed(const QByteArray& bytes) {
  static const QByteArray fin = QByteArray("**") + kZdle + "B08";
  qsizetype start = seen_.size();
  seen_ += bytes;
  if (finAt_ < 0) {
    const qsizetype at = seen_.indexOf(fin, std::max<qsizetype>(0, start - fin.size()));
    if (at < 0) {
      // Only the start of a header can still be cut off at the end.
      seen_ = seen_.right(fin.size() - 1);
      return std::nullopt;
    }
    finAt_ = at;
  }
  if (seen_.size() < finAt_ + kFinLength) return std::nullopt;
  if (direction_ == FileDirection::Upload) return finAt_ + kFinLength - start;
  // The sender's "OO" closes the session; a ZFIN it repeats, not having heard
  // the answer, is still its own. The first byte that can be neither is the
  // host's text again: a sender whose "OO" went astray has already handed the
  // line back. (An "O" before it is taken for half of a mangled "OO".)
  for (;;) {
    const qsizetype after = finAt_ + kFinLength;
    if (seen_.size() == after) return std::nullopt;
    if (seen_.at(after) == 'O') {
      if (seen_.size() == after + 1) return std::nullopt;
      return after + (seen_.at(after + 1) == 'O' ? 2 : 1) - start;
    }
    const qsizetype fits = finFits(seen_, after);
    if (after + fits == seen_.size() && fits < kFinLength) return std::nullopt;
    if (fits < kFinLength) return after + fits - start;
    // What came before the repeated header is decided; only the header is kept.
    seen_.remove(0, after);
    start -= after;
    finAt_ = 0;
  }
}

bool ZmodemCancel::feed(const QByteArray& bytes) {
  constexpr int kCancel = 5;
  for (const char c : bytes) {
    if (seen_) break;
    inRow_ = c == kZdle ? inRow_ + 1 : 0;
    seen_ = inRow_ >= kCancel;
  }
  return seen_;
}

// Progress counters are rewritten in place after a CR; names and complaints
// end with a newline.
std::vector<tool_report::Event> ToolReport::feed(const QByteArray& bytes) {
  std::vector<tool_report::Event> events;
  pending_ += bytes;
  qsizetype from = 0;
  for (qsizetype i = 0; i < pending_.size(); ++i) {
    const char c = pending_.at(i);
    if (c != '\r' && c != '\n') continue;
    line(pending_.mid(from, i - from), events);
    from = i + 1;
  }
  pending_.remove(0, from);
  return events;
}

void ToolReport::line(const QByteArray& text, std::vector<tool_report::Event>& events) {
  // A complaint may follow a counter on its line: rz writes no line end before it.
  static const QRegularExpression counter(QStringLiteral(
      R"(^Bytes (received|Sent):\s*(\d+)(?:/\s*(\d+))?(?:\s+BPS:\s*\d+)?(?:\s+ETA \d+:\d+)?\s*(.*)$)"));
  static const QByteArray receiving("Receiving: ");
  static const QByteArray sending("Sending: ");
  static const QByteArray skipped(": skipped: ");
  const QByteArray trimmed = text.trimmed();
  if (trimmed.isEmpty()) return;
  for (const QByteArray* prefix : {&receiving, &sending}) {
    if (text.startsWith(*prefix)) {
      // sb ends its batch with a file of no name.
      if (text.size() > prefix->size())
        events.push_back(tool_report::FileStarted{QFile::decodeName(text.mid(prefix->size()))});
      return;
    }
  }
  if (const qsizetype at = text.indexOf(skipped); at > 0 && !text.left(at).contains(' ')) {
    events.push_back(tool_report::Skipped{QFile::decodeName(text.mid(at + skipped.size()))});
    return;
  }
  const QString said = QString::fromLocal8Bit(trimmed).simplified();
  const QRegularExpressionMatch match = counter.match(said);
  if (match.hasMatch()) {
    const bool counted = match.capturedLength(3) > 0;
    events.push_back(tool_report::Bytes{.bytes = match.captured(2).toLongLong(),
                                        .total = counted ? match.captured(3).toLongLong() : -1,
                                        .fileSent = !counted && match.captured(1) == QLatin1String("Sent")});
    if (match.capturedLength(4) > 0) keepWords(match.captured(4));
    return;
  }
  if (said.startsWith(QStringLiteral("Blocks received")) || said.startsWith(QStringLiteral("Bytes"))) return;
  keepWords(said);
}

void ToolReport::keepWords(const QString& said) {
  noteDiskTrouble(said);
  words_ << said;
  if (words_.size() > kWordsKept) words_.removeFirst();
}

// The system's words for a write that failed, as the tool quotes them.
void ToolReport::noteDiskTrouble(const QString& said) {
  using tool_report::DiskTrouble;
  if (diskTrouble_ != DiskTrouble::None) return;
  if (said.contains(QLatin1String("No space left on device")) ||
      said.contains(QLatin1String("Disk quota exceeded")))
    diskTrouble_ = DiskTrouble::Full;
  else if (said.contains(QLatin1String("File too large")))
    diskTrouble_ = DiskTrouble::FileTooLarge;
}

QString ToolReport::lastWords() const {
  QString text = words_.join(QLatin1Char('\n'));
  if (!pending_.trimmed().isEmpty() && !pending_.startsWith("Bytes") && !pending_.startsWith("Blocks"))
    text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + QString::fromLocal8Bit(pending_.trimmed());
  return text;
}

UploadTally::UploadTally(const FileTransferJob& job) : files_(job.files), states_(job.files.size(), Waiting) {
  // XMODEM names no file: its one file is under way from the start.
  if (job.protocol == FileProtocol::Xmodem && !files_.isEmpty()) {
    current_ = 0;
    states_[0] = Started;
  }
}

// sz names each file by its last component as it starts, a skipped one as it was given.
void UploadTally::feed(const tool_report::Event& event) {
  if (const auto* started = std::get_if<tool_report::FileStarted>(&event)) {
    for (qsizetype i = current_ + 1; i < files_.size(); ++i) {
      if (states_[i] != Waiting || QFileInfo(files_.at(i)).fileName() != started->name) continue;
      current_ = i;
      states_[i] = Started;
      return;
    }
  } else if (const auto* skipped = std::get_if<tool_report::Skipped>(&event)) {
    const qsizetype at = files_.indexOf(skipped->name);
    if (at >= 0 && states_[at] != Sent) states_[at] = Skipped;
  } else if (std::get<tool_report::Bytes>(event).fileSent && current_ >= 0 && states_[current_] == Started) {
    states_[current_] = Sent;
  }
}

QStringList UploadTally::inState(State state) const {
  QStringList files;
  for (qsizetype i = 0; i < files_.size(); ++i)
    if (states_[i] == state) files << files_.at(i);
  return files;
}

bool UploadTally::allSent() const {
  return std::all_of(states_.cbegin(), states_.cend(), [](State s) { return s == Sent; });
}
