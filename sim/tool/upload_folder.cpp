#include "sim/tool/upload_folder.h"

#include "core/bplus/file_names.h"
#include "core/cp932.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

std::optional<QString> UploadFolder::keep(const QByteArray& offeredName, const QByteArray& data,
                                          QString* error) const {
  const std::optional<QString> name = bplus::downloadFileName(Cp932Decoder().decode(offeredName));
  if (!name) {
    *error = QStringLiteral("the name names no file");
    return std::nullopt;
  }
  const QString path = QDir(dir_).filePath(*name);
  if (QFileInfo(path).isSymLink()) {
    *error = QStringLiteral("%1 is a symbolic link").arg(path);
    return std::nullopt;
  }
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
    *error = QStringLiteral("%1: %2").arg(path, file.errorString());
    return std::nullopt;
  }
  return path;
}
