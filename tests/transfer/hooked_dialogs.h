#pragma once

#include "common/scripted_dialogs.h"

#include <QList>

#include <functional>
#include <optional>

// Scripted dialogs that also keep every file request whole (filters
// included) and can run a hook while a file dialog is "open", the way a
// real dialog lets comm events run behind it.
class HookedDialogs final : public Dialogs {
 public:
  ScriptedDialogs script;
  QList<FileRequest> requests;
  std::function<void()> whileOpen;

  Answer message(QWidget* parent, Icon icon, const QString& title, const QString& text,
                 Buttons buttons) override {
    return script.message(parent, icon, title, text, buttons);
  }
  std::optional<QString> openFile(QWidget* parent, const FileRequest& request) override {
    requests << request;
    if (whileOpen) whileOpen();
    return script.openFile(parent, request);
  }
  std::optional<QString> saveFile(QWidget* parent, const FileRequest& request) override {
    requests << request;
    if (whileOpen) whileOpen();
    return script.saveFile(parent, request);
  }
  std::optional<SecretAnswer> askSecret(QWidget* parent, const SecretRequest& request) override {
    return script.askSecret(parent, request);
  }
};
