#include "core/call_marks.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>

namespace {

// One field of the line: nothing in it may end the line (for the program or
// an editor) or start another field.
QString field(const QString& text) {
  QString clean = text;
  for (QChar& c : clean) {
    const QChar::Category kind = c.category();
    if (kind == QChar::Other_Control || kind == QChar::Separator_Line || kind == QChar::Separator_Paragraph)
      c = u' ';
  }
  return clean;
}

QString failed(const QString& path, const QString& why) {
  return QStringLiteral("通話の記録 %1 に書き込めません（%2）。").arg(path, why);
}

}  // namespace

QString CallMarks::pathFor(const QString& logPath) {
  static const QString kLog = QStringLiteral(".log");
  const QString stem = logPath.endsWith(kLog, Qt::CaseInsensitive) ? logPath.chopped(kLog.size()) : logPath;
  return stem + QStringLiteral(".calls");
}

QByteArray CallMarks::line(const QDateTime& at, qint64 logLength, What what, const QString& name,
                           const QString& detail) {
  static_assert(std::size(kWords) == static_cast<size_t>(What::HangUp) + 1);
  const QString text =
      QStringList{at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), QString::number(logLength),
                  QString::fromLatin1(kWords[static_cast<int>(what)]), field(name), field(detail)}
          .join(u'\t');
  return text.toUtf8() + '\n';
}

CallMarks::CallMarks(QString logPath) : logPath_(std::move(logPath)) {}

// Opened without waiting, and written only when it is a regular file: a
// name that leads to a pipe or a device is never written to.
QString CallMarks::mark(What what, const QString& name, const QString& detail, const QDateTime& at) const {
  if (logPath_.isEmpty()) return {};
  const QString path = pathFor(logPath_);
  const QFileInfo log(logPath_);
  const QByteArray bytes = line(at, log.isFile() ? log.size() : 0, what, name, detail);
  const int fd = ::open(QFile::encodeName(path).constData(),
                        O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return failed(path, qt_error_string(errno));
  struct stat status {};
  QString problem;
  if (::fstat(fd, &status) != 0) {
    problem = qt_error_string(errno);
  } else if (!S_ISREG(status.st_mode)) {
    problem = QStringLiteral("ふつうのファイルではありません");
  } else {
    const ssize_t written = ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size()));
    if (written < 0)
      problem = qt_error_string(errno);
    else if (written != bytes.size())
      problem = QStringLiteral("一部しか書けませんでした");
  }
  ::close(fd);
  return problem.isEmpty() ? QString() : failed(path, problem);
}
