#pragma once

#include "core/lrzsz.h"
#include "core/zmodem_offer.h"

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// One file of a ZMODEM download that goes on from the partial file an
// earlier download of it left (partialFor()). rz runs with "--resume"
// (lrzszResumeCommand()) in a folder of its own inside the download folder,
// which holds nothing but a second name (a hard link) of the partial file
// under the offered name: the data rz adds is the partial file's too,
// whatever becomes of rz. Once the file is whole it moves into the download
// folder under the name "--rename" would give it there (the name, else
// name.0, name.1 ...) and the partial file goes; otherwise the partial file
// keeps all that came, and its record, for the next time.
class ZmodemResume {
 public:
  // Nothing when the download folder holds no partial file of the offer, or
  // the offered name is not a plain one, or the second name cannot be made.
  static std::unique_ptr<ZmodemResume> begin(const QString& down, const ZmodemOffer& offer);

  // Where rz runs.
  QString folder() const { return staging_.path(); }
  // Where the host goes on from: the partial file's last whole kilobyte.
  qint64 from() const { return from_; }
  // rz is done with the file, or gone: what became of it goes into `outcome`.
  void settle(FileTransferOutcome& outcome);

 private:
  ZmodemResume(const QString& down, ZmodemOffer offer, QString partial);

  QDir down_;
  ZmodemOffer offer_;
  QString name_;
  QString partial_;
  qint64 from_ = 0;
  QTemporaryDir staging_;
};

// The name rz's "--rename" gives a file `name` in `folder`: the name itself
// when it is free, else the first of name.0, name.1 ... name.999 that is.
QString renamedAsRzDoes(const QDir& folder, const QString& name);
