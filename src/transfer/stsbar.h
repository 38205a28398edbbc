#pragma once

#include "transfer/upload_lines.h"
#include "transfer/upload_plan.h"

#include <QDialog>
#include <QFileInfo>
#include <QString>

#include <functional>
#include <memory>

class ClockTimer;
class Comm;
class Dialogs;
class QIODevice;
class QLabel;
class QProgressBar;
class QPushButton;

// Where an upload shows how far it has come.
struct UploadFeedback {
  std::function<void(const QString&)> setPanel1;  // status-bar panel 1
  // The progress area beside the status panels, for what the upload changes
  // on the way (see UploadPlan::note) with its percentage; empty: none.
  std::function<void(const QString& note, int percent)> showNote;
  std::function<void()> hideNote;
};

// What a text upload reaches outside itself; the main window owns all of it.
struct TextUploadParts {
  Comm& comm;
  Dialogs& dialogs;
  QString upFolder;
  UploadFeedback feedback;
  QWidget* parent;
};

// Text upload (無手順送信): asks for a text file, reads it through once to
// see how it must go (UploadPlan), and types it into the line under the
// progress window, one line every half second.
void runTextUpload(const TextUploadParts& parts);

// The progress window of a text upload. It sends one line per tick of Timer1
// and closes by itself after the last line or on キャンセル; neither a close
// box nor Escape can end it, so the file is never left half-closed.
class Stsbar : public QDialog {
  Q_OBJECT

 public:
  // `file` is open for reading at its start; `info` describes it (name,
  // length, date); `plan` says how its lines go.
  Stsbar(Comm& comm, Dialogs& dialogs, std::unique_ptr<QIODevice> file, const QFileInfo& info,
         const UploadPlan& plan, UploadFeedback feedback, QWidget* parent = nullptr);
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
  UploadPlan plan_;
  UploadFeedback feedback_;
  UploadLines lines_;
  UploadProgress progress_;
  bool started_ = false;
  bool firstLine_ = true;

  QProgressBar* ProgressBar1 = nullptr;
  QLabel* percent_ = nullptr;
  QPushButton* cancel_ = nullptr;
  ClockTimer* Timer1 = nullptr;
};
