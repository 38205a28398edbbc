#pragma once

#include <QLoggingCategory>
#include <QStringList>

// Every category of the program on, and what they say kept as "category message"
// lines, for the lifetime of one object.
class TraceCapture {
 public:
  TraceCapture() {
    kept() = &lines;
    QLoggingCategory::setFilterRules(QStringLiteral("quorrin.*.debug=true"));
    previous_ = qInstallMessageHandler(keep);
  }
  ~TraceCapture() {
    qInstallMessageHandler(previous_);
    QLoggingCategory::setFilterRules(QString());
    kept() = nullptr;
  }
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

  QStringList lines;

 private:
  static QStringList*& kept() {
    static QStringList* list = nullptr;
    return list;
  }
  static void keep(QtMsgType, const QMessageLogContext& context, const QString& message) {
    if (kept()) *kept() << QString::fromLatin1(context.category) + u' ' + message;
  }

  QtMessageHandler previous_ = nullptr;
};
