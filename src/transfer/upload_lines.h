#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

class QIODevice;

// Where the lines of an upload end: at CR or CR LF, a lone LF staying inside
// its line (a file written for the host); or at any of CR, CR LF and LF (a
// file written on Linux).
enum class LineEnds { Cr, Any };

// The lines of a file being uploaded, read a piece at a time so a large file
// never has to fit in memory. The end is not part of a line; the last line
// may have no end. The bytes stay as the file holds them.
class UploadLines {
 public:
  static constexpr qint64 kDefaultChunk = 64 * 1024;

  explicit UploadLines(QIODevice& device, qint64 chunk = kDefaultChunk, LineEnds ends = LineEnds::Cr);

  // The next line, or nothing at the end of the file or after a read error.
  std::optional<QByteArray> next();
  // A read failed: the lines so far are all that could be had.
  bool failed() const { return failed_; }
  // The file's bytes taken so far, the lines' ends included.
  qint64 consumed() const { return consumed_; }
  // A line so far ended at CR (or CR LF), or at an LF of its own.
  bool sawCr() const { return sawCr_; }
  bool sawLf() const { return sawLf_; }

 private:
  bool fill();
  qsizetype findEnd(qsizetype from) const;

  QIODevice& device_;
  qint64 chunk_;
  LineEnds ends_;
  QByteArray buffer_;
  qsizetype pos_ = 0;
  qint64 consumed_ = 0;
  // The last line ended at a CR whose LF, if any, has not been read yet.
  bool skipLf_ = false;
  bool atEnd_ = false;
  bool failed_ = false;
  bool sawCr_ = false;
  bool sawLf_ = false;
};

// How far an upload has come. Each line counts its bytes on the line with
// the two bytes of the CR LF a file for the host is taken to have. The ratio
// is taken from the file's bytes that the lines used: for a file for the host
// those are the same count, so a last line without an end takes it past the
// file length and the display holds at 100%; for a file converted on its way
// or ending its lines in LF, they are the file's own.
class UploadProgress {
 public:
  explicit UploadProgress(qint64 fileLength) : fileLength_(fileLength) {}

  void addLine(const QByteArray& line) { addLine(line.size(), line.size() + 2); }
  void addLine(qint64 sentBytes, qint64 fileBytes) {
    sent_ += sentBytes + 2;
    used_ += fileBytes;
  }
  qint64 sent() const { return sent_; }

  // file bytes used ÷ file length within [0.01, 1]; a file of no length counts as done.
  double ratio() const;
  int percent() const;
  QString panelText() const;  // "37% (1530bytes)"
  QString labelText() const;  // "37%送信完了"

 private:
  qint64 fileLength_;
  qint64 sent_ = 0;
  qint64 used_ = 0;
};
