#include "shell/side_panel.h"

#include "commands/ten_key.h"
#include "shell/layout.h"

#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>

namespace {

// The icons' captions are smaller than the window's text, so that the longest
// fits the panel whole while the terminal keeps most of a small screen.
constexpr double kCaptionPoints = 9;
// Room beside a caption inside its cell, and what the list takes inside its frame.
constexpr int kCaptionPadding = 8;
constexpr int kListInset = 4;

const char* const kImageFiles[SidePanel::kImages + 1] = {"",      "capture",    "oneline",
                                                         "break", "remittance", "bplussend"};

}  // namespace

SidePanel buildSidePanel(QWidget* parent) {
  SidePanel panel;
  panel.SSPanel1 = new QFrame(parent);
  panel.SSPanel1->setObjectName(QStringLiteral("SSPanel1"));
  panel.SSPanel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  panel.SSPanel1->setLineWidth(2);

  for (int i = 1; i <= SidePanel::kImages; ++i)
    panel.ImageList2.at(static_cast<size_t>(i)) =
        QIcon(QStringLiteral(":/resources/icons/%1.svg").arg(QString::fromUtf8(kImageFiles[i])));

  panel.ListView1 = new QListWidget(panel.SSPanel1);
  panel.ListView1->setObjectName(QStringLiteral("ListView1"));
  panel.ListView1->setAccessibleName(QStringLiteral("アイコンパネル"));
  panel.ListView1->setViewMode(QListView::IconMode);
  panel.ListView1->setIconSize(QSize(32, 32));
  panel.ListView1->setMovement(QListView::Static);
  panel.ListView1->setResizeMode(QListView::Adjust);
  // A caption that wrapped would break inside a word: the panel is made wide enough instead.
  panel.ListView1->setWordWrap(false);
  panel.ListView1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QFont captionFont = panel.ListView1->font();
  captionFont.setPointSizeF(kCaptionPoints);
  panel.ListView1->setFont(captionFont);

  panel.Cunter = new QLabel(panel.SSPanel1);
  panel.Cunter->setObjectName(QStringLiteral("Cunter"));
  panel.Cunter->setAccessibleDescription(QStringLiteral("アクセスポイントと接続時間"));
  panel.Cunter->setFrameStyle(QFrame::Box | QFrame::Plain);
  panel.Cunter->setAlignment(Qt::AlignCenter);
  QFont cunterFont(QStringLiteral("ＭＳ Ｐゴシック"));
  cunterFont.setPointSizeF(8.4);
  panel.Cunter->setFont(cunterFont);

  panel.KeyPane = new QFrame(panel.SSPanel1);
  panel.KeyPane->setObjectName(QStringLiteral("KeyPane"));
  panel.KeyPane->setAccessibleName(QStringLiteral("テンキー"));
  for (int i = 1; i <= SidePanel::kTenKeys; ++i) {
    auto* key = new QPushButton(tenKeyCaption(i), panel.KeyPane);
    key->setObjectName(QStringLiteral("Ten_Key_%1").arg(i));
    // A click leaves the focus in the terminal; Tab still reaches the key, and Space presses it.
    key->setFocusPolicy(Qt::TabFocus);
    key->setAccessibleName(tenKeyCaption(i));
    key->setAccessibleDescription(QStringLiteral("テンキー"));
    panel.Ten_Key.at(static_cast<size_t>(i)) = key;
  }
  return panel;
}

int sidePanelWidth(const SidePanel& panel, const QStringList& captions) {
  const QListWidget* list = panel.ListView1;
  int caption = list->iconSize().width();
  for (const QString& text : captions)
    caption = std::max(caption, list->fontMetrics().horizontalAdvance(text));
  const int listWidth = caption + kCaptionPadding + 2 * list->frameWidth() + kListInset;
  const int margins = 2 * layout::toPixels(layout::kMargin);
  return std::max(listWidth, layout::toPixels(3 * layout::kKeySize + 200)) + margins;
}

void fitIconGrid(QListWidget* list) {
  const int width = std::max(list->iconSize().width(), list->width() - 2 * list->frameWidth() - kListInset);
  const int height = list->iconSize().height() + list->fontMetrics().height() + kCaptionPadding;
  list->setGridSize(QSize(width, height));
}
