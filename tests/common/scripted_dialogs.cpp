#include "common/scripted_dialogs.h"

#include <QDir>

bool ScriptedDialogs::anyUnscripted() const {
  for (const Record& r : records_)
    if (r.unscripted) return true;
  return false;
}

Dialogs::Answer ScriptedDialogs::message(QWidget*, Icon icon, const QString& title, const QString& text,
                                         Buttons buttons) {
  Record record{Record::Kind::Message, icon, title, text, buttons, answers_.empty()};
  records_.push_back(record);
  if (answers_.empty()) {
    return buttons == Buttons::YesNo ? Answer::No : (buttons == Buttons::Ok ? Answer::Ok : Answer::Cancel);
  }
  const Answer answer = answers_.front();
  answers_.pop_front();
  return answer;
}

std::optional<QString> ScriptedDialogs::nextFile(Record::Kind kind, const FileRequest& request) {
  Record record{kind,        Icon::None,     request.title, QDir(request.folder).filePath(request.fileName),
                Buttons::Ok, files_.empty(), request.filter};
  records_.push_back(record);
  if (files_.empty()) return std::nullopt;
  auto path = files_.front();
  files_.pop_front();
  return path;
}

std::optional<QString> ScriptedDialogs::openFile(QWidget*, const FileRequest& request) {
  return nextFile(Record::Kind::OpenFile, request);
}

std::optional<QStringList> ScriptedDialogs::openFiles(QWidget*, const FileRequest& request) {
  records_.push_back(Record{Record::Kind::OpenFile, Icon::None, request.title,
                            QDir(request.folder).filePath(request.fileName), Buttons::Ok, fileLists_.empty(),
                            request.filter});
  if (fileLists_.empty()) return std::nullopt;
  auto paths = fileLists_.front();
  fileLists_.pop_front();
  return paths;
}

std::optional<QString> ScriptedDialogs::saveFile(QWidget*, const FileRequest& request) {
  return nextFile(Record::Kind::SaveFile, request);
}

std::optional<Dialogs::SecretAnswer> ScriptedDialogs::askSecret(QWidget*, const SecretRequest& request) {
  records_.push_back(Record{Record::Kind::Secret, Icon::None, request.title, request.text, Buttons::OkCancel,
                            secrets_.empty(), QString(), request.keep});
  if (secrets_.empty()) return std::nullopt;
  auto answer = secrets_.front();
  secrets_.pop_front();
  // As the box answers: kept only where it could be ticked, always where it is not offered.
  if (answer && request.keep != SecretRequest::Keep::Offered)
    answer->keep = request.keep == SecretRequest::Keep::Always;
  return answer;
}
