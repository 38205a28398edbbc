/*
 * Searches communication logs for the last call that reached an entry's host. findLastCall() goes
 * through the logs from the last name back and feeds each in chunks to a CallLogScanner of its
 * own. The scanner's feed() rebuilds lines across chunks and passes them with their byte offsets
 * to line(), which moves a call from dialling_ to open_ to last_. Chunks must be fed in file
 * order, since the offsets are counted from the bytes fed.
 */
#include "login/call_log.h"

#include "core/modem_words.h"
#include "core/regular_file.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace {

// "0120-00-0003" becomes "0120000003", so the punctuation of a number does not matter when numbers
// are compared.
QByteArray digitsOf(const QString& number) {
  QByteArray digits;
  for (const QChar c : number) {
    if (c >= u'0' && c <= u'9') digits += static_cast<char>(c.unicode());
  }
  return digits;
}

// The user counts only for SSH, and unlike the host it is compared with its letter case.
bool sameHost(const NetTarget& dialled, const NetTarget& entry) {
  return dialled.host.compare(entry.host, Qt::CaseInsensitive) == 0 && dialled.port == entry.port &&
         dialled.ssh == entry.ssh && (!entry.ssh || dialled.user == entry.user);
}

constexpr qint64 kReadSize = 64 * 1024;

// Whether a line can be a command ("AT...") or a result word at all, by its
// first character past blanks and an escape's '+': most of a log is the hosts' text.
bool mayMatter(const QByteArray& line) {
  static const QByteArray firsts = [] {
    QByteArray chars("Aa");
    for (const ResultWord& word : resultWords()) chars += word.word[0];
    return chars;
  }();
  for (const char c : line) {
    if (c == ' ' || c == '\t' || c == '+') continue;
    return firsts.contains(c);
  }
  return false;
}

}  // namespace

bool dialsEntry(const QByteArray& dialString, const DirectoryEntry& entry) {
  const DialTarget dialled = parseDialString(dialString);
  // A dial by number is settled here: it does not match an entry without a number, even one that
  // has an address.
  if (!dialled.number.isEmpty()) return !entry.number.isEmpty() && dialled.number == digitsOf(entry.number);
  return dialled.host && !entry.target.host.isEmpty() && sameHost(*dialled.host, entry.target);
}

// Lines are found with memchr-like searches, each end looked for once a
// chunk, as logs of many megabytes are read in the window's thread.
void CallLogScanner::feed(const QByteArray& bytes) {
  const QByteArrayView view(bytes);
  qsizetype nextCr = -1;
  qsizetype nextLf = -1;
  qsizetype from = 0;
  while (from < view.size()) {
    // A position found stays valid until passed, and view.size() stands for none left, so a chunk
    // without CR is searched for it once and not again for each line.
    if (nextCr < from && nextCr != view.size()) nextCr = view.indexOf('\r', from);
    if (nextCr < 0) nextCr = view.size();
    if (nextLf < from && nextLf != view.size()) nextLf = view.indexOf('\n', from);
    if (nextLf < 0) nextLf = view.size();
    const qsizetype end = std::min(nextCr, nextLf);
    if (!tooLong_) {
      if (current_.size() + (end - from) > kLongestLine) {
        // What was gathered is dropped and the rest skipped up to the next line end, which bounds
        // the memory a log without line ends can take.
        tooLong_ = true;
        current_.clear();
      } else {
        current_.append(view.sliced(from, end - from));
      }
    }
    if (end == view.size()) {
      // The unfinished line stays in current_ for the next chunk; it is not examined until its
      // line end comes.
      offset_ += end - from;
      return;
    }
    offset_ += end + 1 - from;
    // The LF of a CR LF closes an empty line, which is passed over here.
    if (!tooLong_ && !current_.isEmpty()) line(current_, lineStart_);
    current_.clear();
    tooLong_ = false;
    lineStart_ = offset_;
    from = end + 1;
  }
}

void CallLogScanner::line(const QByteArray& text, qint64 start) {
  if (!mayMatter(text)) return;
  const std::optional<QByteArray> dialString = dialStringOf(text);
  const std::optional<ModemResult> result = resultOf(text);
  // Closing the open call comes first, and without returning, so that a dial command both ends
  // that call and starts the next dial.
  if (open_) {
    const bool lost = result == ModemResult::NoCarrier;
    if (!lost && !dialString && !isHangUpCommand(text)) return;
    open_->end = start;
    open_->how = lost ? LoggedCall::End::CarrierLost : LoggedCall::End::HungUp;
    last_ = std::exchange(open_, std::nullopt);
  }
  if (dialString) {
    // A dial to another host clears the pending one, so its CONNECT is not taken for ours.
    dialling_ = dialsEntry(*dialString, entry_) ? std::optional<QByteArray>(text.trimmed()) : std::nullopt;
    return;
  }
  if (!dialling_ || !result) return;
  if (result == ModemResult::Connect) {
    open_ = LoggedCall{.begin = start, .end = 0, .how = LoggedCall::End::LogEnds, .dial = *dialling_};
    // The dial is used up: a second CONNECT without a new dial opens no call.
    dialling_.reset();
  } else if (resultWord(*result).dialFailed) {
    dialling_.reset();
  }
}

std::optional<LoggedCall> CallLogScanner::lastCall() const {
  if (!open_) return last_;
  LoggedCall running = *open_;
  // Only the copy gets an end; open_ is untouched, so feeding may go on afterwards.
  running.end = offset_;
  return running;
}

FoundCall findLastCall(const QString& logFolder, const DirectoryEntry& entry) {
  FoundCall found;
  if (logFolder.isEmpty()) return found;
  QStringList names =
      QDir(logFolder).entryList({QStringLiteral("F*.log")}, QDir::Files | QDir::System, QDir::Name);
  std::reverse(names.begin(), names.end());
  for (const QString& name : names) {
    const QString path = QDir(logFolder).filePath(name);
    QFile file;
    if (const QString why = openRegularFile(file, path); !why.isEmpty()) {
      found.problems.append(QStringLiteral("%1: %2").arg(path, why));
      continue;
    }
    CallLogScanner scanner(entry);
    while (!file.atEnd()) {
      const QByteArray bytes = file.read(kReadSize);
      // A failed read gives no bytes and may leave atEnd() false, so without this the loop could
      // run forever; the error is picked up after it.
      if (bytes.isEmpty()) break;
      scanner.feed(bytes);
    }
    if (file.error() != QFileDevice::NoError) {
      found.problems.append(QStringLiteral("%1: %2").arg(path, file.errorString()));
      // A log that fails midway is passed over even if a call was already found in it, as a later
      // one may lie in the unread part.
      continue;
    }
    if (const std::optional<LoggedCall> call = scanner.lastCall()) {
      found.file = path;
      found.call = *call;
      return found;
    }
  }
  return found;
}
