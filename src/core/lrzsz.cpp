#include "core/lrzsz.h"

#include <QFile>
#include <QRegularExpression>

namespace {

constexpr char kZdle = 0x18;
constexpr qsizetype kHeaderLength = 6;  // "**" ZDLE 'B' and two hex digits
constexpr qsizetype kWordsKept = 4;

const char* const kPrograms[3][2] = {
    // download, upload
    {"rz", "sz"},
    {"rb", "sb"},
    {"rx", "sx"},
};

}  // namespace

ToolCommand lrzszCommand(const FileTransferJob& job) {
  const bool upload = job.direction == FileDirection::Upload;
  ToolCommand command{QString::fromLatin1(kPrograms[static_cast<int>(job.protocol)][upload ? 1 : 0]),
                      {QStringLiteral("--binary"), QStringLiteral("-vv")}};
  if (!upload) command.arguments << QStringLiteral("-E") << QStringLiteral("-R");
  if (upload || job.protocol == FileProtocol::Xmodem) command.arguments << QStringLiteral("--") << job.files;
  return command;
}

std::optional<ZmodemDetector::Found> ZmodemDetector::feed(const QByteArray& bytes) {
  const qsizetype carried = tail_.size();
  const QByteArray seen = tail_ + bytes;
  static const QByteArray start = QByteArray("**") + kZdle + "B0";
  for (qsizetype at = seen.indexOf(start); at >= 0; at = seen.indexOf(start, at + 1)) {
    if (at + kHeaderLength > seen.size()) break;
    const char type = seen.at(at + kHeaderLength - 1);
    if (type != '0' && type != '1') continue;
    tail_.clear();
    return Found{type == '0' ? Header::ZrqInit : Header::ZrInit, at - carried};
  }
  tail_ = seen.right(kHeaderLength - 1);
  return std::nullopt;
}

namespace {

// A hex header: "**" ZDLE 'B', type, four bytes of data and the CRC in hex,
// then CR and LF with its high bit set (ZFIN sends no XON after it).
constexpr qsizetype kFinLength = 4 + 2 + 8 + 4 + 2;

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
  static const QRegularExpression counter(
      QStringLiteral(R"(^Bytes (?:received|Sent):\s*(\d+)(?:/\s*(\d+))?)"));
  static const QByteArray receiving("Receiving: ");
  static const QByteArray sending("Sending: ");
  const QByteArray trimmed = text.trimmed();
  if (trimmed.isEmpty()) return;
  for (const QByteArray* prefix : {&receiving, &sending}) {
    if (text.startsWith(*prefix)) {
      events.push_back(tool_report::FileStarted{QFile::decodeName(text.mid(prefix->size()))});
      return;
    }
  }
  const QString said = QString::fromLocal8Bit(trimmed).simplified();
  const QRegularExpressionMatch match = counter.match(said);
  if (match.hasMatch()) {
    events.push_back(tool_report::Bytes{match.captured(1).toLongLong(),
                                        match.capturedLength(2) ? match.captured(2).toLongLong() : -1});
    return;
  }
  if (said.startsWith(QStringLiteral("Blocks received")) || said.startsWith(QStringLiteral("Bytes"))) return;
  words_ << said;
  if (words_.size() > kWordsKept) words_.removeFirst();
}

QString ToolReport::lastWords() const {
  QString text = words_.join(QLatin1Char('\n'));
  if (!pending_.trimmed().isEmpty() && !pending_.startsWith("Bytes") && !pending_.startsWith("Blocks"))
    text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + QString::fromLocal8Bit(pending_.trimmed());
  return text;
}
