/*
 * Turns a login trial into a summary label above a list with a row a step, and reports the row the
 * user picks. showTrial() and showProblem() refill both widgets, then hand over to focusRows(),
 * which reveals the pane and moves the keyboard into the list. A pick leaves as stepChosen, either
 * from the list's itemActivated or from eventFilter() on Enter. Rows are added in step order, so a
 * row's index is its step's index.
 */
#include "directory/trial_pane.h"

#include "directory/trial_text.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

TrialPane::TrialPane(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("trialPane"));
  summary_ = new QLabel(this);
  summary_->setObjectName(QStringLiteral("trialSummary"));
  summary_->setWordWrap(true);
  // The summary can hold file names and a host's words; as plain text, a "<" in them is shown and
  // not taken for markup.
  summary_->setTextFormat(Qt::PlainText);
  summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  rows_ = new QTreeWidget(this);
  rows_->setObjectName(QStringLiteral("trialSteps"));
  rows_->setAccessibleName(QStringLiteral("試した結果"));
  rows_->setColumnCount(Columns);
  rows_->setHeaderLabels({QStringLiteral("手順"), QStringLiteral("待つ文字"), QStringLiteral("結果"),
                          QStringLiteral("送る文字"), QStringLiteral("前後の文字")});
  rows_->setRootIsDecorated(false);
  rows_->setItemsExpandable(false);
  rows_->setAllColumnsShowFocus(true);
  rows_->setSelectionMode(QAbstractItemView::SingleSelection);
  rows_->setWordWrap(false);
  rows_->header()->setStretchLastSection(true);
  connect(rows_, &QTreeWidget::itemActivated, this,
          [this](QTreeWidgetItem* item) { Q_EMIT stepChosen(rows_->indexOfTopLevelItem(item)); });
  rows_->installEventFilter(this);
  auto* label = new QLabel(QStringLiteral("試した結果(&I):"), this);
  label->setBuddy(rows_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(label);
  layout->addWidget(summary_);
  layout->addWidget(rows_, 1);
}

// `entry` must be the one the trial was run on: its steps are looked up by the trial's indexes, so
// it needs at least as many.
void TrialPane::showTrial(const Trial& trial, const DirectoryEntry& entry) {
  const QString summary = trialSummary(trial, entry);
  summary_->setText(summary);
  rows_->setAccessibleDescription(summary);
  rows_->clear();
  // Stays at the first row when no step waits or fails, as after a login that succeeds.
  int current = 0;
  for (qsizetype i = 0; i < trial.steps.size(); ++i) {
    const TrialStep& step = trial.steps.at(i);
    const QString number = QString::number(i + 1);
    auto* item = new QTreeWidgetItem({number, entry.steps.at(i).waitFor, trialOutcomeText(step),
                                      trialSentText(step), trialContextText(step)});
    item->setData(Number, Qt::AccessibleTextRole, QStringLiteral("手順 %1").arg(number));
    const QString sentence =
        QStringLiteral("手順 %1「%2」: %3。%4")
            .arg(number, entry.steps.at(i).waitFor, item->text(Outcome), item->text(Context));
    for (int c = 0; c < Columns; ++c) item->setToolTip(c, sentence);
    rows_->addTopLevelItem(item);
    if (step.outcome == TrialStep::Outcome::Waits || step.outcome == TrialStep::Outcome::Fails)
      current = static_cast<int>(i);
  }
  for (const Column column : {Number, WaitFor, Outcome, Sent}) rows_->resizeColumnToContents(column);
  focusRows(current);
}

void TrialPane::showProblem(const QString& why) {
  summary_->setText(why);
  rows_->setAccessibleDescription(why);
  rows_->clear();
  focusRows(0);
}

bool TrialPane::eventFilter(QObject* watched, QEvent* event) {
  if (watched != rows_ || event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
  const int key = static_cast<QKeyEvent*>(event)->key();
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
  // With no current row nothing is chosen, but the key is still consumed, so it does not travel on
  // to the dialog.
  if (QTreeWidgetItem* item = rows_->currentItem()) Q_EMIT stepChosen(rows_->indexOfTopLevelItem(item));
  return true;
}

void TrialPane::focusRows(int current) {
  show();
  // An empty list, as after showProblem(), has no row to select and only takes the focus.
  if (current < rows_->topLevelItemCount()) rows_->setCurrentItem(rows_->topLevelItem(current));
  rows_->setFocus();
}
