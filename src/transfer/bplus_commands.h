#pragma once

#include "terminal/comm.h"

#include <QObject>
#include <QString>

#include <functional>

class Desktop;
class Dialogs;
class LineWait;
class QWidget;

// What the program's share of B Plus reaches outside itself; the main window owns all of it.
struct BPlusParts {
  Comm& comm;
  Dialogs& dialogs;
  Desktop& desktop;  // the beep at a transfer's end
  LineWait& wait;    // pauses that keep the window working
  QString& transferMode;
  QString upFolder;
  QString downFolder;
  std::function<void(const QString&)> setPanel1;
  std::function<void()> showBusy;           // ShowDialingState
  std::function<void()> showAfterTransfer;  // the state of the line: logged in, a call, or none
  QWidget* window;
};

// The program's share of B Plus transfers; the component runs the protocol.
class BPlusCommands : public QObject {
  Q_OBJECT

 public:
  explicit BPlusCommands(BPlusParts parts, QObject* parent = nullptr);

  // The host sent ENQ while no transfer was under way: after a pause the
  // receive starts into the download folder.
  void automaticReceive();
  // BPLUS送信: the user picks the file, its path answers the host's question
  // for the upload's name, and the send starts.
  void send();
  // The comm event's TransferChanged, with the component's TransferStatus.
  void transferChanged(Comm::TransferCode status);

 private:
  void endTransfer();

  BPlusParts p_;
  bool receiveStarting_ = false;
};
