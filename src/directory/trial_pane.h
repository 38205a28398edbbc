#pragma once

#include "login/directory.h"
#include "login/login_trial.h"

#include <QWidget>

class QLabel;
class QTreeWidget;

// The result of 試す in the entry dialog: what was tried against which
// recorded call and how the login would end, then a row a step (its text,
// how it fared, what it sent, where it matched or what the host showed
// last). The rows take the keyboard focus after a trial, on the step where
// the login stopped; the list is named for a screen reader and described by
// the summary, and each row reads as one sentence. Choosing a row (Enter, a
// double click) asks for that step in the table, to be mended; Enter there
// is taken by the rows, never the dialog's default button.
class TrialPane : public QWidget {
  Q_OBJECT

 public:
  enum Column { Number, WaitFor, Outcome, Sent, Context, Columns };

  explicit TrialPane(QWidget* parent = nullptr);

  void showTrial(const Trial& trial, const DirectoryEntry& entry);
  // Why the entry cannot be tried as it stands; no rows.
  void showProblem(const QString& why);

 Q_SIGNALS:
  void stepChosen(int step);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void focusRows(int current);

  QLabel* summary_;
  QTreeWidget* rows_;
};
