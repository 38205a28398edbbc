#pragma once

#include "commands/command_list.h"
#include "commands/command_list_view.h"

#include <QDialog>
#include <QStringList>

#include <functional>

class Comm;
class Dialogs;

// A window with one command list (the GO list, the registered commands): the
// list box with its "送信", the "編集" frame and "閉じる". The list is handed
// back exactly once whenever the window closes, whatever closed it.
class CommandListWindow : public QDialog {
  Q_OBJECT

 public:
  using WriteBack = std::function<void(const QStringList& stored)>;

  void done(int result) override;

 protected:
  CommandListWindow(WriteBack writeBack, QWidget* parent);

  struct Controls {
    QListWidget* list;
    QPushButton* send;
    EditFrame edit;
    QPushButton* close;
  };
  // Tab order from the list to "閉じる", the list's view bound to the edit
  // frame and loaded with `stored`, "送信" set once from `sendEnabled` and the
  // default button while the list has the focus, which it has at opening.
  CommandListView* bind(const CommandListSpec& spec, const Controls& controls, const QStringList& stored,
                        Comm& comm, Dialogs& dialogs, bool sendEnabled);

 private:
  CommandListView* view_ = nullptr;
  WriteBack writeBack_;
  bool written_ = false;
};
