#pragma once

#include "core/bplus/actions.h"
#include "core/bplus/responder.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <optional>

// The program's share of a transfer, in memory: the download folder the
// engine's file actions work on, and the files the user may upload.
class MemoryFolder : public bplus::TransferFiles {
 public:
  std::map<QString, QByteArray> downloads;
  std::map<QString, QByteArray> uploadable;

  QByteArray partialDownload(const QString& name) override;
  std::optional<qint64> openUpload(const QString& path) override;
  std::optional<QByteArray> readUpload(qsizetype maxBytes) override;

  // Carries out a file action; other actions are left to the caller.
  void apply(const bplus::Action& action);

 private:
  QString writing_;
  QByteArray reading_;
  qsizetype readAt_ = 0;
};
