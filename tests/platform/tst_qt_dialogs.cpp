#include "common/test_registry.h"
#include "platform/qt_dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QStyle>
#include <QTest>
#include <QTimer>

class TestQtDialogs : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // The window manager cuts a title that does not fit its window beside the
  // title bar's icon and three buttons.
  void messageBoxIsAsWideAsItsTitle() {
    const QString title = QStringLiteral("Ｑｕｏｒｒｉｎ　ＥＲＲＯＲ");
    QWidget parent;
    int boxWidth = 0;
    int titleWidth = 0;
    int room = 0;
    QTimer closer;
    connect(&closer, &QTimer::timeout, this, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) return;
      boxWidth = box->width();
      titleWidth = box->fontMetrics().horizontalAdvance(title);
      room = 4 * box->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, box);
      box->button(QMessageBox::Ok)->click();
    });
    closer.start(20);
    QtDialogs dialogs;
    QCOMPARE(dialogs.message(&parent, Dialogs::Icon::Exclamation, title, QStringLiteral("OK"),
                             Dialogs::Buttons::Ok),
             Dialogs::Answer::Ok);
    QVERIFY(titleWidth > 0);
    QVERIFY2(boxWidth >= titleWidth + room,
             qPrintable(QStringLiteral("%1 < %2 + %3").arg(boxWidth).arg(titleWidth).arg(room)));
  }
};

QUORRIN_TEST(TestQtDialogs);
#include "tst_qt_dialogs.moc"
