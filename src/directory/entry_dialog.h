#pragma once

#include "login/directory.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class Dialogs;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class SecretStore;
class TrialPane;

// One entry of the dialing directory: its name, number, address and kind (with
// the user name for SSH, the terminal type for all but raw), its encoding,
// what Backspace sends, the options in its line the program does not
// understand (shown, to be taken out), its login steps in a table (wait for,
// send, secret, limit, failure text) that can be added to, deleted from and
// reordered, and the texts by which its host refuses a login. A secret step
// shows that it sends a secret, never the secret. Ticking "秘密" on a step turns
// its line into a secret, kept in the secret store at "OK" and nowhere else;
// clearing it leaves the step's line empty, to be typed; "パスワードの変更"
// replaces a step's secret with one typed unseen. The dialog can be made
// larger, and the table grows with it.
//
// "試す" runs the steps as the table holds them, edits included, against
// the last call to the entry's host in the communication logs (tryLogin()),
// offline, and shows step by step where each matched, would wait or would
// fail, in a pane under the table; a secret is shown as sent, never read.
class EntryDialog : public QDialog {
  Q_OBJECT

 public:
  // Asked at "OK" with the entry as the fields say: empty when it was taken and
  // the dialog closes, else why not, which the user is shown while the dialog
  // stays open with everything typed.
  using Take = std::function<QString(const DirectoryEntry&)>;

  // `logFolder`: where the communication logs are, for "試す".
  EntryDialog(const DirectoryEntry& entry, const QString& title, Take take, Dialogs& dialogs,
              SecretStore& secrets, QString logFolder, QWidget* parent = nullptr);

  DirectoryEntry entry();
  void accept() override;

  // The table's columns.
  enum Column { WaitFor, Send, Secret, Limit, Failure, Columns };

 private:
  void showKind();
  void fitSize();
  void showSteps(int current);
  void readSteps();
  void addStep();
  void removeStep();
  void moveStep(int by);
  void markSecret(int row, bool secret);
  void changeSecret();
  void showStepButtons();
  void runTrial();
  QString newSecretKey();
  // Puts the secrets typed here into the store; the keys it wrote.
  QStringList keepNewSecrets();
  QStringList refusalLines() const;

  Take take_;
  Dialogs& dialogs_;
  SecretStore& secrets_;
  QString logFolder_;
  bool fast_;
  KeepAliveRules keepAlive_;
  bool showing_ = false;
  // Lines turned into secrets here, by key, until "OK" puts them into the store.
  QHash<QString, QString> newSecrets_;
  QString keyPrefix_;
  int secretsMade_ = 0;
  QStringList unknownOptions_;
  std::optional<QStringList> refusals_;  // as the entry came
  QStringList refusalsShown_;
  QLineEdit* name_;
  QLineEdit* number_;
  QLineEdit* address_;
  QComboBox* kind_;
  QLineEdit* user_;
  QLineEdit* terminalType_;
  QComboBox* encoding_;
  QCheckBox* ambiguousWide_;
  QLineEdit* unknownOptionsField_ = nullptr;
  QPlainTextEdit* refusalsField_;
  QCheckBox* backspaceBs_;
  QCheckBox* bplus_;
  QComboBox* reconnect_;
  QTableWidget* table_;
  QPushButton* changeSecret_;
  TrialPane* trial_;
  QList<LoginStep> steps_;
};
