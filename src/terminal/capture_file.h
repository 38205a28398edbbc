#pragma once

#include <QFile>
#include <QString>

#include <memory>

// The communication log's file on disk. A file open for writing goes on
// taking bytes after its name or its folder is removed, and those bytes are
// lost when it is closed: the log checks that its name still leads to it and,
// when not, makes the file again under its name with what it held.

// Opened for appending, and for reading so that what it holds can be moved.
std::unique_ptr<QFile> openCaptureFile(const QString& path, QString* error);

// Whether `path` still names the open `file`: not once the file or its folder
// was removed or renamed, or another file took the name.
bool stillNamed(const QFile& file, const QString& path);

// Makes `path` again, its folders too, and appends to it everything the open
// `lost` file holds; opened as openCaptureFile does. `before` is the length
// the file at `path` had before that, -1 when there was none.
std::unique_ptr<QFile> remakeCaptureFile(QFile& lost, const QString& path, qint64* before, QString* error);
