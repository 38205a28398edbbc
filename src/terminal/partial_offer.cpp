/*
 * Writes, reads back and removes an offer kept as one text attribute of a file, and searches a
 * folder by it. The writer and the reader must agree on the layout, because partialFor accepts a
 * file only when its record parses and equals the offer.
 */
#include "terminal/partial_offer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <sys/xattr.h>

namespace {

constexpr const char* kAttribute = "user.quorrin.zmodem-offer";
constexpr qint64 kBlock = 1024;

}  // namespace

bool recordOffer(const QString& path, const ZmodemOffer& offer) {
  if (offer.size < 0 || offer.mtime <= 0 || offer.name.isEmpty()) return false;
  const QByteArray value =
      QByteArray::number(offer.size) + ' ' + QByteArray::number(offer.mtime) + ' ' + offer.name;
  // Flags of 0 create the attribute or replace the one already there.
  return ::setxattr(QFile::encodeName(path).constData(), kAttribute, value.constData(),
                    static_cast<size_t>(value.size()), 0) == 0;
}

std::optional<ZmodemOffer> recordedOffer(const QString& path) {
  char value[4096];
  const ssize_t length = ::getxattr(QFile::encodeName(path).constData(), kAttribute, value, sizeof value);
  // A value too long for the buffer makes the call fail, and so counts as no record.
  if (length <= 0) return std::nullopt;
  const QByteArray text(value, length);
  // Only the first two blanks separate fields: "10 99 a b" gives the name "a b".
  const qsizetype first = text.indexOf(' ');
  const qsizetype second = first < 0 ? -1 : text.indexOf(' ', first + 1);
  if (second < 0) return std::nullopt;
  bool sizeRead = false;
  bool timeRead = false;
  ZmodemOffer offer{.name = text.mid(second + 1),
                    .size = text.left(first).toLongLong(&sizeRead),
                    .mtime = text.mid(first + 1, second - first - 1).toLongLong(&timeRead)};
  if (!sizeRead || !timeRead) return std::nullopt;
  return offer;
}

void forgetOffer(const QString& path) { ::removexattr(QFile::encodeName(path).constData(), kAttribute); }

QString partialFor(const QString& folder, const ZmodemOffer& offer) {
  if (offer.size < 0 || offer.mtime <= 0) return {};
  const QDir dir(folder);
  QString best;
  qint64 bestSize = 0;
  for (const QString& name : dir.entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden)) {
    const QString path = dir.filePath(name);
    struct stat status {};
    // lstat does not follow a symbolic link, so a link is passed over.
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
    if (status.st_size < kBlock || status.st_size >= offer.size || status.st_size <= bestSize) continue;
    // An empty record never equals an offer.
    if (recordedOffer(path) != offer) continue;
    best = path;
    bestSize = status.st_size;
  }
  return best;
}
