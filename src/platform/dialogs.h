#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

// Every message box and file dialog of the program goes through this seam, so
// tests can answer them from a script and see exactly what was asked.
class Dialogs {
 public:
  enum class Icon { None, Information, Exclamation, Critical, Question };
  enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
  enum class Answer { Ok, Cancel, Yes, No };

  struct FileRequest {
    QString title;
    QString folder;       // initial folder
    QString fileName;     // initial name, may be empty
    QStringList filters;  // "テキスト (*.txt)" style entries; empty means all files
    QString filter{};     // the entry shown first; empty for the first of `filters`
  };

  virtual ~Dialogs() = default;

  virtual Answer message(QWidget* parent, Icon icon, const QString& title, const QString& text,
                         Buttons buttons) = 0;
  // Both return the chosen path, or nothing when the user cancelled.
  virtual std::optional<QString> openFile(QWidget* parent, const FileRequest& request) = 0;
  virtual std::optional<QString> saveFile(QWidget* parent, const FileRequest& request) = 0;
  // Several files at once; where a seam offers no such box, the one file of openFile.
  virtual std::optional<QStringList> openFiles(QWidget* parent, const FileRequest& request) {
    const std::optional<QString> one = openFile(parent, request);
    return one ? std::optional<QStringList>(QStringList{*one}) : std::nullopt;
  }

  // A secret the user types unseen (a password a login needs), and whether
  // the user wants it kept; nothing when the user cancelled.
  struct SecretRequest {
    // The box that keeps the secret in the desktop's secret store: offered;
    // shown off, with why, when there is no store to keep it in; or left out
    // where the secret goes into the store whatever the user says.
    enum class Keep { Offered, NoStore, Always };

    QString title;
    QString text;  // what the secret is for
    Keep keep = Keep::Offered;
  };
  struct SecretAnswer {
    QString secret;
    bool keep = false;
  };
  virtual std::optional<SecretAnswer> askSecret(QWidget* parent, const SecretRequest& request) = 0;
};
