#pragma once

#include "core/bplus/responder.h"
#include "core/clock.h"
#include "terminal/line_transfer.h"

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QString>

#include <functional>
#include <limits>
#include <memory>
#include <optional>

// One B Plus transfer of the component: the engine fed from the line and the
// clock, its file operations done in the download folder (a receive) or on the
// file the user chose (a send), its next deadline kept by one timer.
class BPlusRun : public LineTransfer, private bplus::TransferFiles {
  Q_OBJECT

 public:
  struct Setup {
    QString folder;        // where downloads land; empty for a send, which takes none
    QString chosenUpload;  // the only file a send may read; empty for a receive
  };

  BPlusRun(Setup setup, Clock& clock, std::function<void(const QByteArray&)> write,
           QObject* parent = nullptr);
  ~BPlusRun() override;

  // Answers the host's ENQ that started the transfer.
  void start() override;
  void feed(const QByteArray& bytes) override;
  // The engine takes every byte as it comes.
  qint64 room() const override { return std::numeric_limits<qint64>::max(); }
  // The user hung up: the transfer fails at once.
  void cancel() override { stop(bplus::Responder::Stop::UserAbort); }
  void lineGone(Loss) override { stop(bplus::Responder::Stop::CarrierLost); }
  bool holdsOtherText() const override { return false; }
  void stop(bplus::Responder::Stop why);
  bool running() const override { return responder_.running(); }
  // The file of the transfer, where its data is: the chosen upload, or the
  // download's partial file from when the host named it until it has its own name.
  QString fileName() const { return fileName_; }
  // What went wrong with a file of ours (not written, not renamed, not of the
  // size the host announced), naming it; empty when the transfer did not fail over a file.
  QString fileProblem() const { return fileProblem_; }
  // How the transfer failed; none while it runs or when it ended well.
  const std::optional<bplus::Failed>& failure() const { return failure_; }

 private:
  void perform(const bplus::Actions& actions);
  bool performOne(const bplus::Action& action);
  void armTimer();
  void onTimer();
  void openDownload(const bplus::OpenDownload& open);
  void finishDownload(const QString& name);
  void failLocally(const QString& reason);
  QString inFolder(const QString& name) const;

  QByteArray partialDownload(const QString& name) override;
  std::optional<qint64> openUpload(const QString& path) override;
  std::optional<QByteArray> readUpload(qsizetype maxBytes) override;

  Setup setup_;
  Clock& clock_;
  std::function<void(const QByteArray&)> write_;
  bplus::Responder responder_;
  ClockTimer timer_;
  QFile download_;
  QFile upload_;
  QString fileName_;
  QString shownName_;
  QString fileProblem_;
  std::optional<bplus::Failed> failure_;
  bool ended_ = false;
};
