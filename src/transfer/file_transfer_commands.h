#pragma once

#include "core/lrzsz.h"
#include "terminal/comm.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class Dialogs;
class QWidget;

// What the program's share of ZMODEM, YMODEM and XMODEM reaches; the main window owns all of it.
struct FileTransferParts {
  Comm& comm;
  Dialogs& dialogs;
  QString upFolder;
  QString downFolder;
  std::function<void(const QString&)> notice;  // a short word in the status bar
  QWidget* window;
};

// The menu item, the host's own start of a ZMODEM session, and the word at
// the end. The tools are lrzsz's; the component gives them the line.
class FileTransferCommands : public QObject {
  Q_OBJECT

 public:
  explicit FileTransferCommands(FileTransferParts parts, QObject* parent = nullptr);

  // The menu item: protocol and direction, then the files.
  void choose();

 private:
  void heard(ZmodemDetector::Header header);
  // False when no transfer started (the user cancelled the file box).
  bool run(FileProtocol protocol, FileDirection direction);
  std::optional<QStringList> files(FileProtocol protocol, FileDirection direction);
  bool toolsPresent(bool quietly);
  void tell(const QString& text);
  void ended(const FileTransferOutcome& outcome);

  FileTransferParts p_;
  bool choosing_ = false;
  bool missingTold_ = false;
};
