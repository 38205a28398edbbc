#include "commands/oneline.h"

#include "platform/twips.h"
#include "platform/window_placement.h"
#include "terminal/comm.h"

#include <QFont>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>

#include <utility>

namespace {

// A fixed dialog frame: a title bar with only the close box.
constexpr Qt::WindowFlags kFrame =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

// The layout in twips: one row, the box and then the two buttons.
constexpr int kWidth = 8268;
constexpr int kHeight = 624;
constexpr int kRowTop = 105;
constexpr int kRowHeight = 414;
constexpr int kBoxLeft = 90;
constexpr int kBoxWidth = 5790;
constexpr int kButtonWidth = 1080;
constexpr int kFirstButtonLeft = 5970;
constexpr int kButtonStep = 1140;
constexpr int kMargin = 200;

}  // namespace

QPoint onelinePosition(const QRect& mainGeometry, const QSize& onelineClient) {
  const int left = pixelsToTwips(mainGeometry.width()) - pixelsToTwips(onelineClient.width()) - kMargin;
  const int top = pixelsToTwips(mainGeometry.top()) + kMargin;
  return {twipsToPixels(left), twipsToPixels(top)};
}

Oneline::Oneline(Comm& comm, const QString& codeWord, std::function<void()> codeWordEntered, QWidget* parent)
    : QDialog(parent, kFrame),
      comm_(comm),
      codeWord_(codeWord),
      codeWordEntered_(std::move(codeWordEntered)) {
  setObjectName(QStringLiteral("Oneline"));
  setWindowTitle(QStringLiteral("一行送信"));
  setModal(true);
  setFixedSize(twipsSize(kWidth, kHeight));
  build();
}

void Oneline::build() {
  Text1 = new QLineEdit(this);
  Text1->setObjectName(QStringLiteral("Text1"));
  Text1->setGeometry(twipsRect(kBoxLeft, kRowTop, kBoxWidth, kRowHeight));
  QFont font(QStringLiteral("ＭＳ Ｐゴシック"));
  font.setPointSizeF(10.2);
  Text1->setFont(font);
  QPalette white = Text1->palette();
  white.setColor(QPalette::Base, Qt::white);
  Text1->setPalette(white);

  Command1 = new QPushButton(QStringLiteral("実行"), this);
  Command1->setObjectName(QStringLiteral("Command1"));
  Command1->setGeometry(twipsRect(kFirstButtonLeft, kRowTop, kButtonWidth, kRowHeight));
  Command1->setDefault(true);
  Command2 = new QPushButton(QStringLiteral("戻る"), this);
  Command2->setObjectName(QStringLiteral("Command2"));
  Command2->setGeometry(twipsRect(kFirstButtonLeft + kButtonStep, kRowTop, kButtonWidth, kRowHeight));
  connect(Command1, &QPushButton::clicked, this, &Oneline::execute);
  connect(Command2, &QPushButton::clicked, this, &Oneline::reject);

  setTabOrder(Text1, Command1);
  setTabOrder(Command1, Command2);
  Text1->setFocus();
}

void Oneline::placeBeside(const QWidget& mainWindow) { move(onelinePosition(mainWindow.geometry(), size())); }

void Oneline::execute() {
  const QString text = Text1->text();
  if (text != codeWord_) {
    comm_.SendText(text + u'\r');
    Text1->clear();
    Text1->setFocus();
    return;
  }
  // The callback opens the monitor and may lead the caller to destroy this
  // window, so it runs last, from a copy, once the window is closed.
  const std::function<void()> entered = codeWordEntered_;
  accept();
  if (entered) entered();
}
