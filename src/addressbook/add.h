#pragma once

#include "commands/command_list.h"

#include <QDialog>
#include <QStringList>

#include <array>
#include <functional>

class Comm;
class CommandListView;
class Dialogs;
class QTabWidget;

// The address book's two lists: entries kept as shown, the name never sent.
const CommandListSpec& addressListSpec();
const CommandListSpec& idListSpec();

// The address book: e-mail addresses and service IDs on two tabs, each entry
// sent to the host with one click while connected.
class Add : public QDialog {
  Q_OBJECT

 public:
  using WriteBack = std::function<void(const QStringList& addresses, const QStringList& ids)>;

  // The lists as the settings record keeps them; `writeBack` receives both at
  // every close, whatever closed the window.
  Add(const QStringList& addresses, const QStringList& ids, WriteBack writeBack, Comm& comm, Dialogs& dialogs,
      bool sendEnabled, QWidget* parent = nullptr);

  void done(int result) override;

 private:
  QTabWidget* SSTab1 = nullptr;
  // By tab: E-Mail, NIFTY.
  std::array<CommandListView*, 2> views_{};
  WriteBack writeBack_;
  bool written_ = false;
};
