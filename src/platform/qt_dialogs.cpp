#include "platform/qt_dialogs.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QStyle>
#include <QVBoxLayout>

namespace {

QMessageBox::Icon boxIcon(Dialogs::Icon icon) {
  switch (icon) {
    case Dialogs::Icon::Information:
      return QMessageBox::Information;
    case Dialogs::Icon::Exclamation:
      return QMessageBox::Warning;
    case Dialogs::Icon::Critical:
      return QMessageBox::Critical;
    case Dialogs::Icon::Question:
      return QMessageBox::Question;
    case Dialogs::Icon::None:
      break;
  }
  return QMessageBox::NoIcon;
}

QString joinedFilters(const QStringList& filters) {
  return filters.isEmpty() ? QString() : filters.join(QStringLiteral(";;"));
}

QString startPath(const Dialogs::FileRequest& request) {
  if (request.fileName.isEmpty()) return request.folder;
  return QDir(request.folder).filePath(request.fileName);
}

// A box narrower than its title has the title cut by the window manager
// ("Ｑｕｏｒｒｉ…"): the box is made at least as wide as the title, with room
// for the title bar's icon and buttons.
void keepTitleWhole(QMessageBox& box) {
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (!grid) return;
  const int titleBar = box.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &box);
  const int width = box.fontMetrics().horizontalAdvance(box.windowTitle()) + 4 * titleBar;
  grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                grid->columnCount());
}

std::optional<QString> chosen(const QString& path) {
  if (path.isEmpty()) return std::nullopt;
  return path;
}

}  // namespace

Dialogs::Answer QtDialogs::message(QWidget* parent, Icon icon, const QString& title, const QString& text,
                                   Buttons buttons) {
  QMessageBox box(boxIcon(icon), title, text, QMessageBox::NoButton, parent);
  switch (buttons) {
    case Buttons::Ok:
      box.setStandardButtons(QMessageBox::Ok);
      break;
    case Buttons::OkCancel:
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      break;
    case Buttons::YesNo:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      break;
    case Buttons::YesNoCancel:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      break;
  }
  keepTitleWhole(box);
  switch (box.exec()) {
    case QMessageBox::Ok:
      return Answer::Ok;
    case QMessageBox::Yes:
      return Answer::Yes;
    case QMessageBox::No:
      return Answer::No;
    default:
      break;
  }
  // Escape or the close box: the safe answer of the box.
  return buttons == Buttons::YesNo ? Answer::No : (buttons == Buttons::Ok ? Answer::Ok : Answer::Cancel);
}

std::optional<QString> QtDialogs::openFile(QWidget* parent, const FileRequest& request) {
  QString filter = request.filter;
  return chosen(QFileDialog::getOpenFileName(parent, request.title, startPath(request),
                                             joinedFilters(request.filters), &filter));
}

std::optional<QStringList> QtDialogs::openFiles(QWidget* parent, const FileRequest& request) {
  QString filter = request.filter;
  const QStringList files = QFileDialog::getOpenFileNames(parent, request.title, startPath(request),
                                                          joinedFilters(request.filters), &filter);
  return files.isEmpty() ? std::nullopt : std::optional<QStringList>(files);
}

std::optional<QString> QtDialogs::saveFile(QWidget* parent, const FileRequest& request) {
  QString filter = request.filter;
  return chosen(QFileDialog::getSaveFileName(parent, request.title, startPath(request),
                                             joinedFilters(request.filters), &filter));
}

std::optional<Dialogs::SecretAnswer> QtDialogs::askSecret(QWidget* parent, const SecretRequest& request) {
  QDialog box(parent);
  box.setWindowTitle(request.title);
  auto* layout = new QVBoxLayout(&box);
  auto* label = new QLabel(request.text, &box);
  label->setWordWrap(true);
  layout->addWidget(label);
  auto* field = new QLineEdit(&box);
  field->setEchoMode(QLineEdit::Password);
  label->setBuddy(field);
  layout->addWidget(field);
  auto* keep = new QCheckBox(QStringLiteral("デスクトップの鍵束に保存する(&K)"), &box);
  keep->setObjectName(QStringLiteral("keep"));
  keep->setVisible(request.keep != SecretRequest::Keep::Always);
  layout->addWidget(keep);
  if (request.keep == SecretRequest::Keep::NoStore) {
    keep->setEnabled(false);
    auto* why = new QLabel(
        QStringLiteral("このデスクトップではパスワードの保存機能（鍵束）が使えないため、保存できません。"),
        &box);
    why->setObjectName(QStringLiteral("keepUnavailable"));
    why->setWordWrap(true);
    keep->setToolTip(why->text());
    layout->addWidget(why);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &box);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);
  layout->addWidget(buttons);
  if (box.exec() != QDialog::Accepted) return std::nullopt;
  return SecretAnswer{
      field->text(), request.keep == SecretRequest::Keep::Always || (keep->isEnabled() && keep->isChecked())};
}
