#pragma once

#include "transfer/upload_lines.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

class QIODevice;

// How a text file goes to the host, decided from the whole file before
// anything is sent. A file for the host (code page 932, CR LF) goes as it
// stands. A file written on Linux is taken as it is meant: valid UTF-8 with
// characters beyond ASCII that is not code page 932 is converted to code
// page 932, the line's encoding; LF ends its lines, and it ends the lines of
// any file that has no CR at all.
struct UploadPlan {
  enum class Form { AsIs, FromUtf8 };

  // A character of a file to convert that code page 932 has no code for:
  // the file cannot go without changing it, so nothing is sent.
  struct Unsendable {
    qint64 line = 0;  // from 1
    QString character;
  };

  Form form = Form::AsIs;
  LineEnds ends = LineEnds::Cr;
  bool lfEnds = false;  // some line ends in LF alone, which goes out as CR
  std::optional<Unsendable> unsendable;
  bool readFailed = false;

  // What the upload changes on the way, for the progress area; empty when nothing.
  QString note() const;
  // The file's line as text for the host: code page 932 bytes, without its end.
  // `first` strips a UTF-8 byte order mark, which is no character of the text.
  QByteArray lineForHost(const QByteArray& line, bool first) const;
};

// Reads the whole file once; the caller reads it again from the start to send it.
UploadPlan planUpload(QIODevice& file);
