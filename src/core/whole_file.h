#pragma once

#include <QFileDevice>
#include <QString>

#include <functional>

// Writes a whole file through a temporary file beside it that replaces it only
// when everything has reached the disk: a full disk, a size limit or any other
// write error leaves the old file byte for byte as it was.
//
// `fill` writes the content and answers empty, or says why it could not.
// `permissions`, when not empty, are set before anything is written.
// Answers empty on success, else the reason, in the system's words.
QString saveWholeFile(const QString& path, const std::function<QString(QFileDevice& out)>& fill,
                      QFileDevice::Permissions permissions = {});

QString saveWholeFile(const QString& path, const QByteArray& bytes,
                      QFileDevice::Permissions permissions = {});
