/*
 * Offers a protocol and a direction in two combo boxes, each item carrying its enum value as data
 * that the getters cast back, so labels and row order can change without touching them.
 */
#include "transfer/file_transfer_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>

FileTransferDialog::FileTransferDialog(QWidget* parent)
    : QDialog(parent), protocol_(new QComboBox(this)), direction_(new QComboBox(this)) {
  setObjectName(QStringLiteral("XferDialog"));
  setWindowTitle(QStringLiteral("ZMODEM/YMODEM/XMODEM"));
  protocol_->setObjectName(QStringLiteral("xferProtocol"));
  // A combo box selects the first item added to it, so ZMODEM here and upload below are the
  // defaults.
  protocol_->addItem(QStringLiteral("ZMODEM"), static_cast<int>(FileProtocol::Zmodem));
  protocol_->addItem(QStringLiteral("YMODEM"), static_cast<int>(FileProtocol::Ymodem));
  protocol_->addItem(QStringLiteral("XMODEM"), static_cast<int>(FileProtocol::Xmodem));
  direction_->setObjectName(QStringLiteral("xferDirection"));
  direction_->addItem(QStringLiteral("送信（アップロード）"), static_cast<int>(FileDirection::Upload));
  direction_->addItem(QStringLiteral("受信（ダウンロード）"), static_cast<int>(FileDirection::Download));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->setObjectName(QStringLiteral("xferButtons"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* form = new QFormLayout(this);
  form->addRow(QStringLiteral("プロトコル(&P):"), protocol_);
  form->addRow(QStringLiteral("方向(&D):"), direction_);
  form->addRow(buttons);
}

// Gives the current choice after Cancel as well, so the caller has to check the dialog's result
// first.
FileProtocol FileTransferDialog::protocol() const {
  return static_cast<FileProtocol>(protocol_->currentData().toInt());
}

FileDirection FileTransferDialog::direction() const {
  return static_cast<FileDirection>(direction_->currentData().toInt());
}
