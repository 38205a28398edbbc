#pragma once

#include "login/directory.h"

#include <QDialog>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class Dialogs;
class QPushButton;
class QTreeWidget;
class SecretStore;

// The dialing directory: phonebook.ini's entries in a list, with "追加",
// "変更" and "削除" through the entry dialog and "接続" (also Enter or a double
// click on an entry). Every change is saved at once; a file that could not be
// read whole is reported at opening and never written. "記録して接続" dials
// the entry with its login written down as the user does it by hand. An
// entry whose options the program does not understand is listed with them
// marked. A secret the saved file no longer names leaves the secret store.
class DirectoryWindow : public QDialog {
  Q_OBJECT

 public:
  struct Parts {
    QString path;  // phonebook.ini
    Dialogs& dialogs;
    SecretStore& secrets;  // where the steps' secrets are kept
    // Runs the entry dialog until it closes.
    std::function<int(QDialog&)> modal;
    // Asked to dial the entry: true when the call is on its way, and the
    // window closes; false when it was refused (the answer has told the user why).
    std::function<bool(const DirectoryEntry&)> dial;
    // As `dial`, for a call whose login the user does by hand and the program writes down.
    std::function<bool(const DirectoryEntry&)> record;
  };

  explicit DirectoryWindow(Parts parts, QWidget* parent = nullptr);

  void addEntry();
  void changeEntry();
  void removeEntry();
  void dialEntry();
  void recordEntry();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showEntries(int current);
  // The selected entry's index; nothing, after telling the user, when none is selected.
  std::optional<qsizetype> selected();
  // Saves `changed` and takes it as the directory: empty when done, else why not.
  QString save(const Directory& changed);
  void dialSelected(const std::function<bool(const DirectoryEntry&)>& dial);
  void forgetSecrets(const QSet<QString>& keys);
  void tell(const QString& text);

  enum Column { NameColumn, NumberColumn, AddressColumn, KindColumn };

  Parts parts_;
  std::optional<Directory> directory_;
  QTreeWidget* list_;
  QPushButton* dial_;
  QPushButton* record_;
  QPushButton* add_;
  QPushButton* change_;
  QPushButton* remove_;
  QPushButton* close_;
};
