#pragma once

#include "terminal/bplus/responder.h"

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class Clock;

// One B Plus transfer of the component: the engine fed from the line and the
// clock, its file operations done in the download folder or on the file the
// user chose to send, its next deadline kept by one timer.
class BPlusRun : public QObject, private bplus::TransferFiles {
  Q_OBJECT

 public:
  struct Setup {
    QString folder;        // where downloads land
    QString chosenUpload;  // the only file a send may read; empty for a receive
  };

  BPlusRun(Setup setup, Clock& clock, std::function<void(const QByteArray&)> write, QObject* parent = nullptr);
  ~BPlusRun() override;

  // Answers the host's ENQ that started the transfer.
  void start();
  void feed(const QByteArray& bytes);
  // The user hung up or the carrier went: the transfer fails at once.
  void stop(bplus::Responder::Stop why);
  bool running() const { return responder_.running(); }
  // The file of the transfer: the chosen upload, or the download once the host named it.
  QString fileName() const { return fileName_; }

 Q_SIGNALS:
  // Bytes of the file moved so far; total -1 while the size is not known.
  void progress(qint64 bytes, qint64 total);
  void finished(bool ok, const QString& reason);

 private:
  void perform(const bplus::Actions& actions);
  bool performOne(const bplus::Action& action);
  void armTimer();
  void onTimer();
  void failLocally(const QString& reason);
  QString inFolder(const QString& name) const;

  QByteArray partialDownload(const QString& name) override;
  std::optional<qint64> openUpload(const QString& path) override;
  std::optional<QByteArray> readUpload(qsizetype maxBytes) override;

  Setup setup_;
  Clock& clock_;
  std::function<void(const QByteArray&)> write_;
  bplus::Responder responder_;
  QTimer timer_;
  QFile download_;
  QFile upload_;
  QString fileName_;
  bool ended_ = false;
};
