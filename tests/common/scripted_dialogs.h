#pragma once

#include "platform/dialogs.h"

#include <QList>
#include <QString>

#include <deque>
#include <optional>

// Dialogs for tests: every box and file dialog is recorded and answered from
// the script. An unscripted box is answered with its safe choice and recorded
// as unscripted, so a test can fail on it instead of hanging on a real box.
class ScriptedDialogs final : public Dialogs {
 public:
  struct Record {
    enum class Kind { Message, OpenFile, SaveFile, Secret } kind;
    Icon icon = Icon::None;
    QString title;
    QString text;  // the message, the file dialog's initial folder and name, or what a secret is for
    Buttons buttons = Buttons::Ok;
    bool unscripted = false;
    QString filter{};                                         // the file dialog's filter shown first
    SecretRequest::Keep keep = SecretRequest::Keep::Offered;  // a secret's box to keep it
  };

  void answerNext(Answer answer) { answers_.push_back(answer); }
  void chooseNextFile(std::optional<QString> path) { files_.push_back(std::move(path)); }
  // Answers the next box that chooses several files (recorded as OpenFile).
  void chooseNextFiles(std::optional<QStringList> paths) { fileLists_.push_back(std::move(paths)); }
  // Nothing: the user cancels the box. The answer's `keep` holds only where the box offers it.
  void typeNextSecret(std::optional<SecretAnswer> answer) { secrets_.push_back(std::move(answer)); }

  const QList<Record>& records() const { return records_; }
  int count() const { return static_cast<int>(records_.size()); }
  bool anyUnscripted() const;
  void clear() { records_.clear(); }

  Answer message(QWidget* parent, Icon icon, const QString& title, const QString& text,
                 Buttons buttons) override;
  std::optional<QString> openFile(QWidget* parent, const FileRequest& request) override;
  std::optional<QStringList> openFiles(QWidget* parent, const FileRequest& request) override;
  std::optional<QString> saveFile(QWidget* parent, const FileRequest& request) override;
  std::optional<SecretAnswer> askSecret(QWidget* parent, const SecretRequest& request) override;

 private:
  std::optional<QString> nextFile(Record::Kind kind, const FileRequest& request);

  std::deque<Answer> answers_;
  std::deque<std::optional<QString>> files_;
  std::deque<std::optional<QStringList>> fileLists_;
  std::deque<std::optional<SecretAnswer>> secrets_;
  QList<Record> records_;
};
