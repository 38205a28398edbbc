#include "terminal/receiving_folder.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace {

QSet<QString> filesIn(const QDir& folder) {
  const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
  return {names.cbegin(), names.cend()};
}

// The first of "name", "name.1", "name.2" ... that is free in `folder`.
QString freeName(const QDir& folder, const QString& name) {
  QString candidate = name;
  for (int n = 1; folder.exists(candidate); ++n) candidate = QStringLiteral("%1.%2").arg(name).arg(n);
  return candidate;
}

// A name the host chose may hold control characters, which the tool writes
// as they came; the user gets the file under a name that can be typed and shown.
QString printableName(const QString& name) {
  QString printable = name;
  std::replace_if(
      printable.begin(), printable.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; },
      QLatin1Char('_'));
  return printable;
}

bool isRegularFile(const QString& path) {
  struct stat info {};
  return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

bool sameFile(const QString& a, const QString& b) {
  struct stat first {};
  struct stat second {};
  return ::lstat(QFile::encodeName(a).constData(), &first) == 0 &&
         ::lstat(QFile::encodeName(b).constData(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

ReceivingFolder::ReceivingFolder(QString folder) : folder_(std::move(folder)), before_(filesIn(folder_)) {}

void ReceivingFolder::fileStarted(const QString& name) {
  dropPart();
  current_ = name;
  linkRefused_ = false;
  keepPart();
}

// Only a file of the folder's own that the run made: a name the host sent
// with a way out of the folder is refused by the tool, and never touched here.
bool ReceivingFolder::ownFile(const QString& name) const {
  return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".") &&
         name != QLatin1String("..") && !before_.contains(name) && !ours_.contains(name) &&
         isRegularFile(folder_.filePath(name));
}

void ReceivingFolder::keepPart() {
  if (!part_.isEmpty() || linkRefused_ || !ownFile(current_)) return;
  const QString part = freeName(folder_, printableName(current_) + QStringLiteral(".part"));
  if (::link(QFile::encodeName(folder_.filePath(current_)).constData(),
             QFile::encodeName(folder_.filePath(part)).constData()) != 0) {
    linkRefused_ = true;
    return;
  }
  part_ = part;
  ours_.insert(part);
}

// The file under way is whole: its second name goes, unless the tool's own name no longer holds the data.
void ReceivingFolder::dropPart() {
  if (part_.isEmpty()) return;
  if (sameFile(folder_.filePath(part_), folder_.filePath(current_))) QFile::remove(folder_.filePath(part_));
  part_.clear();
}

QSet<QString> ReceivingFolder::newFiles() const { return filesIn(folder_) - before_ - ours_; }

void ReceivingFolder::settle(bool whole, FileTransferOutcome& outcome) {
  if (whole) dropPart();
  QStringList names = newFiles().values();
  names.sort();
  const QString unfinished = whole ? QString() : QFileInfo(current_).fileName();
  for (const QString& name : std::as_const(names)) {
    const QString path = folder_.filePath(name);
    if (name == unfinished) {
      if (!part_.isEmpty() && sameFile(path, folder_.filePath(part_))) {
        QFile::remove(path);
        continue;
      }
      const QString part = freeName(folder_, printableName(name) + QStringLiteral(".part"));
      outcome.partial = QFile::rename(path, folder_.filePath(part)) ? folder_.filePath(part) : path;
      continue;
    }
    QString kept = name;
    const QString printable = printableName(name);
    if (printable != name) {
      const QString free = freeName(folder_, printable);
      if (QFile::rename(path, folder_.filePath(free))) kept = free;
    }
    outcome.saved << folder_.filePath(kept);
  }
  if (!whole && outcome.partial.isEmpty() && !part_.isEmpty()) outcome.partial = folder_.filePath(part_);
}
