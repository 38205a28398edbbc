#include "common/test_registry.h"
#include "platform/qt_dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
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

  // The box that keeps a secret is there to tick only where a store can keep
  // it; without one it is off and says why, and where the secret goes to the
  // store anyway it is not shown.
  void secretBoxOffersKeepingOnlyWhereItCan_data() {
    QTest::addColumn<Dialogs::SecretRequest::Keep>("keep");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("kept");
    QTest::newRow("offered") << Dialogs::SecretRequest::Keep::Offered << true << true << true;
    QTest::newRow("no store") << Dialogs::SecretRequest::Keep::NoStore << true << false << false;
    QTest::newRow("kept whatever is ticked")
        << Dialogs::SecretRequest::Keep::Always << false << false << true;
  }
  void secretBoxOffersKeepingOnlyWhereItCan() {
    QFETCH(Dialogs::SecretRequest::Keep, keep);
    QFETCH(bool, shown);
    QFETCH(bool, enabled);
    QFETCH(bool, kept);
    QWidget parent;
    bool seen = false;
    bool boxShown = false;
    bool boxEnabled = false;
    QString why;
    QTimer typist;
    connect(&typist, &QTimer::timeout, this, [&] {
      auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible() || seen) return;
      seen = true;
      auto* check = box->findChild<QCheckBox*>(QStringLiteral("keep"));
      boxShown = check && check->isVisible();
      boxEnabled = check && check->isEnabled();
      if (auto* label = box->findChild<QLabel*>(QStringLiteral("keepUnavailable"))) why = label->text();
      if (boxShown) QTest::mouseClick(check, Qt::LeftButton);
      QTest::keyClicks(box->findChild<QLineEdit*>(), QStringLiteral("pw"));
      box->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    typist.start(20);
    QtDialogs dialogs;
    const std::optional<Dialogs::SecretAnswer> answer =
        dialogs.askSecret(&parent, {.title = QStringLiteral("t"), .text = QStringLiteral("x"), .keep = keep});
    QVERIFY(answer);
    QCOMPARE(answer->secret, QStringLiteral("pw"));
    QCOMPARE(boxShown, shown);
    if (shown) QCOMPARE(boxEnabled, enabled);
    QCOMPARE(answer->keep, kept);
    QCOMPARE(why.contains(QStringLiteral("保存できません")), keep == Dialogs::SecretRequest::Keep::NoStore);
  }
};

QUORRIN_TEST(TestQtDialogs);
#include "tst_qt_dialogs.moc"
