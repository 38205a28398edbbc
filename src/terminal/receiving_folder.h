#pragma once

#include "core/lrzsz.h"

#include <QDir>
#include <QSet>
#include <QString>

// Whether two names are one file (a file and its second name, the hard link "name.part").
bool sameFile(const QString& a, const QString& b);

// The folder a download by rz, rb or rx runs in: whatever the host named,
// only files that appeared there during the run count as received, and the
// one under way when the run fails becomes "name.part", never a whole file's
// name. The tool removes what it was receiving when the transfer fails (the
// host cancels, stops answering, the disk is full), so a second name, a hard
// link "name.part", keeps the file's data from when the tool has made it
// until it is whole; where the folder's file system has no hard links the
// tool's file is renamed at the end, if it is still there.
class ReceivingFolder {
 public:
  explicit ReceivingFolder(QString folder);

  // The tool names the file it writes next; the one before is whole.
  void fileStarted(const QString& name);
  // Makes the second name of the file under way once the tool has made it.
  void keepPart();
  // The received files into `outcome`, and its partial one when the run did not end well.
  void settle(bool whole, FileTransferOutcome& outcome);

 private:
  QSet<QString> newFiles() const;
  bool ownFile(const QString& name) const;
  void dropPart();

  QDir folder_;
  QSet<QString> before_;
  QSet<QString> ours_;  // second names made during the run
  QString current_;
  QString part_;
  bool linkRefused_ = false;  // by the file system, for the file under way
};
