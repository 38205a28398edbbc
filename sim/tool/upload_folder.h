#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <utility>

// Where quorrin-hostsim keeps what users upload. The name comes from the
// peer, so only its last component counts (split at '/' and '\' after
// decoding it from code page 932), a name that names no file there is
// refused, and a symbolic link in the folder is never written through. A
// file of the same name is replaced whole, never left half written.
class UploadFolder {
 public:
  explicit UploadFolder(QString dir) : dir_(std::move(dir)) {}

  // The path the upload was written to; none, with the reason, when it was not.
  std::optional<QString> keep(const QByteArray& offeredName, const QByteArray& data, QString* error) const;

 private:
  QString dir_;
};
