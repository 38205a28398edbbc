#include "commands/command_list_window.h"

#include "settings/dialog_placement.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <utility>

CommandListWindow::CommandListWindow(WriteBack writeBack, QWidget* parent)
    : QDialog(parent, kSettingsDialogFlags), writeBack_(std::move(writeBack)) {}

CommandListView* CommandListWindow::bind(const CommandListSpec& spec, const Controls& controls,
                                         const QStringList& stored, Comm& comm, Dialogs& dialogs,
                                         bool sendEnabled) {
  connect(controls.close, &QPushButton::clicked, this, &QDialog::accept);
  setTabOrder(controls.list, controls.send);
  setTabOrder(controls.send, controls.edit.add);
  setTabOrder(controls.edit.comment, controls.close);

  view_ =
      new CommandListView(spec, controls.list, controls.send, controls.edit.command, comm, dialogs, *this);
  view_->load(stored);
  bindEditFrame(controls.edit, [this] { return view_; });
  controls.send->setEnabled(sendEnabled);
  controls.send->setDefault(true);
  controls.list->setFocus();
  return view_;
}

void CommandListWindow::done(int result) {
  if (view_ && !std::exchange(written_, true) && writeBack_) writeBack_(view_->stored());
  QDialog::done(result);
}
