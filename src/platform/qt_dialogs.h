#pragma once

#include "platform/dialogs.h"

// The program's Dialogs: QMessageBox, QFileDialog and a small box for a secret.
class QtDialogs final : public Dialogs {
 public:
  Answer message(QWidget* parent, Icon icon, const QString& title, const QString& text,
                 Buttons buttons) override;
  std::optional<QString> openFile(QWidget* parent, const FileRequest& request) override;
  std::optional<QStringList> openFiles(QWidget* parent, const FileRequest& request) override;
  std::optional<QString> saveFile(QWidget* parent, const FileRequest& request) override;
  std::optional<SecretAnswer> askSecret(QWidget* parent, const SecretRequest& request) override;
};
