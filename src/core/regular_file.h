#pragma once

#include <QFile>
#include <QString>

// Opens a file for reading only when it is a regular file (a link is followed
// to one), and never waits: the open of a named pipe waits for a writer, a
// device may wait for its line or never end, a socket or a folder is no file
// to read. The path is looked at before it is opened, so a device is never
// opened at all, and the open itself does not wait should the path be
// replaced in between.
//
// Answers empty when `file` is open on the path, else why not, in the
// program's language; `missing`, when given, tells a path that names nothing.
QString openRegularFile(QFile& file, const QString& path, bool* missing = nullptr);
