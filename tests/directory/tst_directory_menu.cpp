/*
 * Opens the directory from the main window's menu action, presses Return on one entry and checks
 * what reaches the line. Offline that is exactly one dial command ended by a carriage return;
 * online it is a message and no dial. The handler in f.drive works inside the modal window, and
 * the bytes and messages the fixture kept are compared afterwards.
 */
#include "common/mainx_fixture.h"
#include "common/test_registry.h"

#include <QAction>
#include <QFile>
#include <QTest>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace {

// The first entry has a number and an address and is dialled by its number; the second has only
// its address to dial.
const QByteArray kBook =
    "0120-00-0003=bbs.example.org:2323,telnet\n"
    "@name=Our BBS\n"
    "@address=192.0.2.10:2000,raw\n"
    "@name=Raw host\n"_ba;

}  // namespace

// The directory as the main window opens it from the menu 通信, and the dial
// it asks for, on the line as the user would type it.
class TestDirectoryMenu : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void menuOpensTheWindowAndDials_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("online");
    QTest::addColumn<QByteArray>("sent");  // empty: refused with a message
    QTest::newRow("by number") << 0 << false << "ATDT0120-00-0003\r"_ba;
    QTest::newRow("by address") << 1 << false << "ATDT192.0.2.10:2000,raw\r"_ba;
    QTest::newRow("online") << 0 << true << QByteArray();
  }
  void menuOpensTheWindowAndDials() {
    QFETCH(int, row);
    QFETCH(bool, online);
    QFETCH(QByteArray, sent);
    MainxFixture f(MainxFixture::Home([](Settings&) {},
                                      [](const QDir& dir) {
                                        QFile file(dir.filePath(u"phonebook.ini"_s));
                                        // QVERIFY would return from this lambda only and let the
                                        // test run on without a book.
                                        if (!file.open(QIODevice::WriteOnly) ||
                                            file.write(kBook) != kBook.size())
                                          qFatal("book not written");
                                      }));
    f.clock.settle();
    f.w().flags().OnlineFlag = run_flag::onlineText(online);
    // Drops what start-up wrote and showed, so the checks below count the menu's effects alone.
    f.written.clear();
    f.dialogs.clear();
    bool windowStayed = false;
    f.drive = [&](QDialog& window) {
      auto* list = window.findChild<QTreeWidget*>(u"entries"_s);
      QVERIFY(list);
      QCOMPARE(list->topLevelItemCount(), 2);
      list->setCurrentItem(list->topLevelItem(row));
      QTest::keyClick(list, Qt::Key_Return);
      windowStayed = window.result() != QDialog::Accepted;
    };
    f.w().findChild<QAction*>(u"M_dir"_s)->trigger();
    QCOMPARE(f.modalWindows, QStringList{u"DirectoryWindow"_s});
    f.clock.settle();
    if (sent.isEmpty()) {
      QVERIFY(windowStayed);
      // Only a dial is ruled out here, while the accepted case compares all bytes written.
      QVERIFY2(!f.written.contains("ATD"), f.written.constData());
      QCOMPARE(f.dialogs.count(), 1);
      QCOMPARE(f.dialogs.records().first().text,
               u"通信中は電話をかけられません。先に電話を切ってください。"_s);
    } else {
      QVERIFY(!windowStayed);
      QCOMPARE(f.written, sent);
      QCOMPARE(f.dialogs.count(), 0);
    }
  }
};

QUORRIN_TEST(TestDirectoryMenu);
#include "tst_directory_menu.moc"
