/*
 * Opens a path for reading after checking its type twice, once by name and once on the descriptor
 * obtained. The descriptor is then handed to the caller's QFile, and each failure comes back as a
 * text.
 */
#include "core/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

QString notRegular(mode_t mode) {
  QString what = QStringLiteral("装置");
  if (S_ISDIR(mode)) what = QStringLiteral("フォルダ");
  if (S_ISFIFO(mode)) what = QStringLiteral("名前付きパイプ");
  if (S_ISSOCK(mode)) what = QStringLiteral("ソケット");
  return QStringLiteral("普通のファイルではなく%1です").arg(what);
}

}  // namespace

QString openRegularFile(QFile& file, const QString& path, bool* missing) {
  if (missing) *missing = false;
  const auto failed = [missing](int error) {
    if (missing) *missing = error == ENOENT;
    return qt_error_string(error);
  };
  const QByteArray name = QFile::encodeName(path);
  struct stat status {};
  if (::stat(name.constData(), &status) != 0) return failed(errno);
  if (!S_ISREG(status.st_mode)) return notRegular(status.st_mode);
  // O_NONBLOCK keeps a pipe put there since the check from blocking the open, and O_NOCTTY keeps a
  // terminal from becoming the controlling one.
  const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return failed(errno);
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    // The text is made before close(), which may overwrite errno.
    const QString why = S_ISREG(status.st_mode) ? qt_error_string(errno) : notRegular(status.st_mode);
    ::close(fd);
    return why;
  }
  file.setFileName(path);
  // From here a successful open makes QFile the owner of the descriptor; on failure it is still
  // ours to close.
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return file.errorString();
  }
  return {};
}
