#pragma once

#include "core/text_encoding.h"
#include "transfer/upload_lines.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

class QIODevice;

// How a text file goes to the host, decided from the whole file before
// anything is sent. A file already in the call's encoding (code page 932 and
// CR LF for the service) goes as it stands. A file written on Linux is taken
// as it is meant: valid UTF-8 with characters beyond ASCII is converted to
// the call's encoding; LF ends its lines, and it ends the lines of any file
// that has no CR at all. On a call in UTF-8 or EUC-JP a code page 932 file
// is converted too.
struct UploadPlan {
  enum class Form { AsIs, FromUtf8, FromCp932 };

  // A character of a file to convert that the call's encoding has no code
  // for: the file cannot go without changing it, so nothing is sent.
  struct Unsendable {
    qint64 line = 0;  // from 1
    QString character;
  };

  Form form = Form::AsIs;
  TextEncoding target = TextEncoding::Cp932;  // the call's
  LineEnds ends = LineEnds::Cr;
  bool lfEnds = false;  // some line ends in LF alone, which goes out as CR
  std::optional<Unsendable> unsendable;
  bool readFailed = false;

  // What the upload changes on the way, for the progress area; empty when nothing.
  QString note() const;
  // The file's line as text for the host, in the call's encoding, without its end.
  // `first` strips a UTF-8 byte order mark, which is no character of the text.
  QByteArray lineForHost(const QByteArray& line, bool first) const;
};

// Reads the whole file once; the caller reads it again from the start to send it.
UploadPlan planUpload(QIODevice& file, TextEncoding target = TextEncoding::Cp932);

// The encoding's name as the upload's messages give it ("シフトJIS", "UTF-8", "EUC-JP").
QString uploadEncodingName(TextEncoding encoding);
