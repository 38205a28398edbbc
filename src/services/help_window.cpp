#include "services/help_window.h"

#include "core/regular_file.h"
#include "services/help_index.h"
#include "services/help_pictures.h"

#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSplitter>
#include <QStyle>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kAnchorRole = Qt::UserRole;
constexpr int kKeywordRole = Qt::UserRole + 1;
const QSize kUsualSize(900, 640);

// The manual and its pictures are read as regular files only: a named pipe or
// a device in the manual's folder would hold the program in its open.
class ManualBrowser : public QTextBrowser {
 public:
  QVariant loadResource(int type, const QUrl& name) override {
    const QUrl url = source().resolved(name);
    if (!url.isLocalFile()) return QTextBrowser::loadResource(type, name);
    // Nothing at all would send the document to open the file itself.
    QFile file;
    if (!openRegularFile(file, url.toLocalFile()).isEmpty()) return QByteArray();
    return file.readAll();
  }
};

}  // namespace

HelpWindow::HelpWindow(QWidget* parent)
    : QWidget(parent, Qt::Window), search_(new QLineEdit), index_(new QListWidget), text_(new ManualBrowser) {
  setObjectName(QStringLiteral("HelpWindow"));
  setWindowTitle(QStringLiteral("Ｑｕｏｒｒｉｎ ヘルプ"));
  search_->setObjectName(QStringLiteral("HelpSearch"));
  search_->setPlaceholderText(QStringLiteral("キーワードを入力"));
  search_->setClearButtonEnabled(true);
  index_->setObjectName(QStringLiteral("HelpIndex"));
  text_->setObjectName(QStringLiteral("HelpText"));
  text_->setOpenExternalLinks(true);
  text_->viewport()->installEventFilter(this);

  auto* label = new QLabel(QStringLiteral("キーワード(&K):"));
  label->setBuddy(search_);
  auto* side = new QWidget;
  auto* sideLayout = new QVBoxLayout(side);
  sideLayout->setContentsMargins(0, 0, 0, 0);
  sideLayout->addWidget(label);
  sideLayout->addWidget(search_);
  sideLayout->addWidget(index_);

  auto* splitter = new QSplitter;
  splitter->addWidget(side);
  splitter->addWidget(text_);
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({220, 680});
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(splitter);
  resize(kUsualSize);

  connect(search_, &QLineEdit::textChanged, this, &HelpWindow::filter);
  connect(search_, &QLineEdit::returnPressed, this, &HelpWindow::goToFirstFound);
  connect(index_, &QListWidget::itemClicked, this, &HelpWindow::goTo);
  connect(index_, &QListWidget::itemActivated, this, &HelpWindow::goTo);
}

bool HelpWindow::load(const QString& manualPath) {
  QFile file;
  if (!openRegularFile(file, manualPath).isEmpty()) return false;
  // The manual is written in UTF-8 and says so in its head, which the browser honours too.
  const QString html = QString::fromUtf8(file.readAll());
  manualPath_ = manualPath;
  index_->clear();
  for (const HelpKeyword& entry : readHelpKeywords(html)) {
    auto* item = new QListWidgetItem(entry.label(), index_);
    item->setData(kAnchorRole, entry.anchor);
    item->setData(kKeywordRole, entry.keyword);
  }
  // Loaded from its file so that the pictures beside it are found.
  text_->setSource(QUrl::fromLocalFile(manualPath));
  fitPicturesToPane();
  return true;
}

bool HelpWindow::eventFilter(QObject* watched, QEvent* event) {
  // A scroll bar that comes with the first layout narrows the pane before it
  // is shown, without a resize event of its own.
  if (watched == text_->viewport() && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
    fitPicturesToPane();
  return QWidget::eventFilter(watched, event);
}

void HelpWindow::fitPicturesToPane() {
  QTextDocument& document = *text_->document();
  fitPictures(document, text_->viewport()->width() - 2 * document.documentMargin());
}

void HelpWindow::startKeywordSearch() {
  search_->clear();
  filter(QString());
  search_->setFocus(Qt::OtherFocusReason);
}

void HelpWindow::fitInto(const QRect& available) {
  // The frame is only known once the window is shown; before that, room is
  // kept for a usual title bar and border.
  const QSize frame = isVisible() ? frameGeometry().size() - size()
                                  : QSize(2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 8,
                                          style()->pixelMetric(QStyle::PM_TitleBarHeight) + 8);
  const QSize inside = kUsualSize.boundedTo(available.size() - frame).expandedTo(minimumSizeHint());
  resize(inside);
  const QSize outside = inside + frame;
  move(available.left() + std::max(0, (available.width() - outside.width()) / 2),
       available.top() + std::max(0, (available.height() - outside.height()) / 2));
}

void HelpWindow::filter(const QString& searchText) {
  for (int row = 0; row < index_->count(); ++row) {
    QListWidgetItem* item = index_->item(row);
    item->setHidden(!keywordMatches(item->data(kKeywordRole).toString(), searchText));
  }
}

void HelpWindow::goToFirstFound() {
  for (int row = 0; row < index_->count(); ++row) {
    QListWidgetItem* item = index_->item(row);
    if (item->isHidden()) continue;
    index_->setCurrentItem(item);
    goTo(item);
    return;
  }
}

void HelpWindow::goTo(QListWidgetItem* item) {
  if (item) text_->scrollToAnchor(item->data(kAnchorRole).toString());
}
