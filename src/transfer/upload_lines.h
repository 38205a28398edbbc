#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>

class QIODevice;

// The lines of a file being uploaded, read a piece at a time so a large file
// never has to fit in memory. A line ends at CR or CR LF and the end is not
// part of it; a lone LF stays inside its line; the last line may have no end.
// The bytes stay as the file holds them (code page 932).
class UploadLines {
 public:
  static constexpr qint64 kDefaultChunk = 64 * 1024;

  explicit UploadLines(QIODevice& device, qint64 chunk = kDefaultChunk);

  // The next line, or nothing at the end of the file or after a read error.
  std::optional<QByteArray> next();
  // A read failed: the lines so far are all that could be had.
  bool failed() const { return failed_; }

 private:
  bool fill();

  QIODevice& device_;
  qint64 chunk_;
  QByteArray buffer_;
  qsizetype pos_ = 0;
  // The last line ended at a CR whose LF, if any, has not been read yet.
  bool skipLf_ = false;
  bool atEnd_ = false;
  bool failed_ = false;
};

// How far an upload has come. Each line counts with the two bytes of the
// CR LF the file is taken to have, so a last line without an end takes the
// count past the file length; the display then holds at 100%.
class UploadProgress {
 public:
  explicit UploadProgress(qint64 fileLength) : fileLength_(fileLength) {}

  void addLine(const QByteArray& line) { sent_ += line.size() + 2; }
  qint64 sent() const { return sent_; }

  // sent ÷ file length within [0.01, 1]; a file of no length counts as done.
  double ratio() const;
  int percent() const;
  QString panelText() const;  // "37% (1530bytes)"
  QString labelText() const;  // "37%送信完了"

 private:
  qint64 fileLength_;
  qint64 sent_ = 0;
};
