/*
 * Lets an interrupted download continue in its partial file through a hard link in a temporary
 * folder. begin() finds the partial file and links it under the offered name; settle() later
 * compares the size with the offer and either moves the file out or reports it as still partial.
 * The temporary folder lives as long as the object.
 */
#include "terminal/zmodem_resume.h"

#include "terminal/partial_offer.h"
#include "terminal/receiving_folder.h"

#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include <utility>

namespace {

constexpr qint64 kBlock = 1024;

// A name rz would write in its own folder, as the earlier download that left
// the partial file did under "--restricted": no folder, not hidden, nothing unprintable.
bool plainName(const QString& name) {
  if (name.isEmpty() || name.startsWith(u'.') || name.contains(u'/')) return false;
  for (const QChar c : name) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) return false;
  }
  return true;
}

}  // namespace

QString renamedAsRzDoes(const QDir& folder, const QString& name) {
  if (!folder.exists(name)) return name;
  for (int n = 0; n < 1000; ++n) {
    const QString candidate = QStringLiteral("%1.%2").arg(name).arg(n);
    if (!folder.exists(candidate)) return candidate;
  }
  // With the name and all thousand suffixes taken, the empty result makes settle() leave the data
  // in the partial file.
  return {};
}

std::unique_ptr<ZmodemResume> ZmodemResume::begin(const QString& down, const ZmodemOffer& offer) {
  if (!plainName(QFile::decodeName(offer.name))) return nullptr;
  const QString partial = partialFor(down, offer);
  if (partial.isEmpty()) return nullptr;
  std::unique_ptr<ZmodemResume> resume(new ZmodemResume(down, offer, partial));
  if (!resume->staging_.isValid()) return nullptr;
  const QString staged = QDir(resume->folder()).filePath(resume->name_);
  if (::link(QFile::encodeName(partial).constData(), QFile::encodeName(staged).constData()) != 0)
    return nullptr;
  return resume;
}

// Members initialise in declaration order, so name_ reads the finished offer_ and from_ the
// finished partial_. Integer division rounds down to whole blocks: 2500 bytes give 2500 / 1024 *
// 1024 = 2048.
ZmodemResume::ZmodemResume(const QString& down, ZmodemOffer offer, QString partial)
    : down_(down),
      offer_(std::move(offer)),
      name_(QFile::decodeName(offer_.name)),
      partial_(std::move(partial)),
      from_(QFileInfo(partial_).size() / kBlock * kBlock),
      staging_(QDir(down).filePath(QStringLiteral(".quorrin-resume-XXXXXX"))) {}

void ZmodemResume::settle(FileTransferOutcome& outcome) {
  const QString staged = QDir(folder()).filePath(name_);
  const QFileInfo got(staged);
  if (got.exists() && got.size() == offer_.size) {
    const QString name = renamedAsRzDoes(down_, name_);
    const QString whole = down_.filePath(name);
    if (!name.isEmpty() && QFile::rename(staged, whole)) {
      // The data now has the name in whole, so removing the partial name loses nothing; when the
      // two are not the same file, the partial one stays.
      if (sameFile(whole, partial_)) QFile::remove(partial_);
      forgetOffer(whole);
      outcome.resumed << ResumedFile{whole, from_};
      return;
    }
  }
  // The partial file has what came; a second name of it here goes with the folder.
  outcome.partial = partial_;
  outcome.resumed << ResumedFile{partial_, from_};
}
