#pragma once

#include "core/lrzsz.h"

#include <QDialog>

class QComboBox;

// ZMODEM/YMODEM/XMODEM: which protocol, and whether to send or receive; the
// files are chosen after it, in the file dialog of the direction.
class FileTransferDialog : public QDialog {
  Q_OBJECT

 public:
  explicit FileTransferDialog(QWidget* parent = nullptr);

  FileProtocol protocol() const;
  FileDirection direction() const;

 private:
  QComboBox* protocol_;
  QComboBox* direction_;
};
