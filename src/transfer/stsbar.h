#pragma once

#include <QDialog>
#include <QFileInfo>
#include <QString>
#include <functional>
#include <memory>

#include "transfer/upload_lines.h"

class ClockTimer;
class Comm;
class Dialogs;
class QIODevice;
class QLabel;
class QProgressBar;
class QPushButton;

// What a text upload reaches outside itself; the main window owns all of it.
struct TextUploadParts {
  Comm& comm;
  Dialogs& dialogs;
  QString upFolder;
  std::function<void(const QString&)> setPanel1;  // status-bar panel 1
  QWidget* parent;
};

// Text upload (無手順送信): asks for a text file and types it into the line
// under the progress window, one line every half second.
void runTextUpload(const TextUploadParts& parts);

// The progress window of a text upload. It sends one line per tick of Timer1
// and closes by itself after the last line or on キャンセル; neither a close
// box nor Escape can end it, so the file is never left half-closed.
class Stsbar : public QDialog {
  Q_OBJECT

 public:
  // `file` is open for reading; `info` describes it (name, length, date).
  Stsbar(Comm& comm, Dialogs& dialogs, std::unique_ptr<QIODevice> file, const QFileInfo& info,
         std::function<void(const QString&)> setPanel1, QWidget* parent = nullptr);
  ~Stsbar() override;

  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void build();
  void tick();
  void sendLine(const QByteArray& line);
  void finish();

  Comm& comm_;
  Dialogs& dialogs_;
  std::unique_ptr<QIODevice> file_;
  QFileInfo info_;
  std::function<void(const QString&)> setPanel1_;
  UploadLines lines_;
  UploadProgress progress_;
  bool started_ = false;

  QProgressBar* ProgressBar1 = nullptr;
  QLabel* percent_ = nullptr;
  QPushButton* cancel_ = nullptr;
  ClockTimer* Timer1 = nullptr;
};
