#include "terminal/capture_file.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

std::unique_ptr<QFile> openCaptureFile(const QString& path, QString* error) {
  auto file = std::make_unique<QFile>(path);
  if (file->open(QIODevice::ReadWrite | QIODevice::Append)) return file;
  *error = file->errorString();
  return nullptr;
}

bool stillNamed(const QFile& file, const QString& path) {
  struct stat open {};
  struct stat named {};
  if (::fstat(file.handle(), &open) != 0) return true;
  if (::stat(QFile::encodeName(path).constData(), &named) != 0) return false;
  return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

std::unique_ptr<QFile> remakeCaptureFile(QFile& lost, const QString& path, qint64* before, QString* error) {
  const QFileInfo info(path);
  if (!QDir().mkpath(info.absolutePath())) {
    *error = QStringLiteral("フォルダ %1 を作れません").arg(info.absolutePath());
    return nullptr;
  }
  *before = info.exists() ? info.size() : -1;
  std::unique_ptr<QFile> file = openCaptureFile(path, error);
  if (!file) return nullptr;
  char chunk[64 * 1024];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(lost.handle(), chunk, sizeof chunk, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = qt_error_string(errno);
      return nullptr;
    }
    if (n == 0) break;
    if (file->write(chunk, n) != n) {
      *error = file->errorString();
      return nullptr;
    }
    at += n;
  }
  if (!file->flush()) {
    *error = file->errorString();
    return nullptr;
  }
  return file;
}
