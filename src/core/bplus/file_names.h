#pragma once

#include <QString>

#include <optional>

namespace bplus {

// The name a download is saved under in the download folder: only the last
// component of what the host offers, split at '/' and '\'. None for a name
// that names no file there ("", ".", "..", a trailing separator) or holds a
// control character (C0, DEL or C1).
std::optional<QString> downloadFileName(const QString& offered);

// Where a download is written while it runs, kept when it fails and resumed
// from when the host offers the same file again; renamed to the file's own
// name once complete.
QString partialFileName(const QString& name);

}  // namespace bplus
