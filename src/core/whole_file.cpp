#include "core/whole_file.h"

#include <QSaveFile>

QString saveWholeFile(const QString& path, const std::function<QString(QFileDevice& out)>& fill,
                      QFileDevice::Permissions permissions) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return file.errorString();
  QString failure;
  if (permissions && !file.setPermissions(permissions)) failure = file.errorString();
  if (failure.isEmpty()) failure = fill(file);
  // A buffered write that fails only at the last flush would still let
  // commit() replace the file with a short one; the flush is checked here first.
  if (failure.isEmpty() && (!file.flush() || file.error() != QFileDevice::NoError))
    failure = file.errorString();
  if (!failure.isEmpty()) {
    file.cancelWriting();
    return failure;
  }
  if (!file.commit()) return file.errorString();
  return QString();
}

QString saveWholeFile(const QString& path, const QByteArray& bytes, QFileDevice::Permissions permissions) {
  return saveWholeFile(
      path,
      [&bytes](QFileDevice& out) { return out.write(bytes) == bytes.size() ? QString() : out.errorString(); },
      permissions);
}
