/*
 * Checks the menu that picks an access point: triggering an item has to set AccessPoint, move the
 * check mark, put the short name on the label and save once. Rig builds the menus on a menu bar
 * and takes the place of the save with a lambda that notes the value. markStored() goes the other
 * way, from the record to the mark and the label, and must not save.
 */
#include "common/test_registry.h"
#include "core/settings.h"
#include "shell/access_point.h"
#include "shell/main_menus.h"

#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QStringList kItems{u"M_load2"_s, u"M_load3"_s, u"M_load4"_s, u"M_load5"_s, u"M_load7"_s};

// The main window's menus and Cunter, with the access point menu on them; each
// save records AccessPoint as it stood then.
struct Rig {
  QMenuBar bar;
  MainMenus menus = buildMainMenus(&bar);
  QLabel cunter;
  Settings settings = Settings::defaults();
  QStringList saves;
  // Declared last because members are built in order of declaration, and this one takes settings,
  // menus and cunter.
  AccessPointMenu accessPoints{settings,
                               [this] {
                                 // Copies the value at the moment of the save, which shows that
                                 // the record was changed first.
                                 saves << settings.AccessPoint;
                                 return true;
                               },
                               menus, &cunter};

  QAction* item(const QString& name) const { return menus[name]; }
  QStringList checked() const {
    QStringList names;
    for (const QString& name : kItems)
      if (item(name)->isChecked()) names << name;
    return names;
  }
};

}  // namespace

class TestAccessPoint : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void choosing_data();
  void choosing();
  void choosingTheCheckedItemAgain();
  void chosenAfterAHangUp();
  void markedAtTheFirstLayout_data();
  void markedAtTheFirstLayout();
};

void TestAccessPoint::choosing_data() {
  QTest::addColumn<QString>("item");
  QTest::addColumn<QString>("stored");
  QTest::addColumn<QString>("shown");
  QTest::newRow("FENICS-ROAD2") << u"M_load2"_s << u"FENICS-LOAD2"_s << u"ROAD 2"_s;
  QTest::newRow("FENICS-ROAD3") << u"M_load3"_s << u"FENICS-LOAD3"_s << u"ROAD 3"_s;
  QTest::newRow("FENICS-ROAD4") << u"M_load4"_s << u"FENICS-LOAD4"_s << u"ROAD 4"_s;
  QTest::newRow("FENICS-ROAD5") << u"M_load5"_s << u"FENICS-LOAD5"_s << u"ROAD 5"_s;
  // The stored key is not the caption: NIFTY-ROAD7 is kept as FENICS-LOAD7, and the other items
  // are stored with LOAD too.
  QTest::newRow("NIFTY-ROAD7") << u"M_load7"_s << u"FENICS-LOAD7"_s << u"ROAD 7"_s;
}

void TestAccessPoint::choosing() {
  QFETCH(QString, item);
  QFETCH(QString, stored);
  QFETCH(QString, shown);
  Rig rig;
  // The item for LOAD3 is marked at the start, so four rows must move the mark and the M_load3 row
  // picks the item already checked.
  rig.settings.AccessPoint = u"FENICS-LOAD3"_s;
  rig.accessPoints.markStored();

  rig.item(item)->trigger();

  QCOMPARE(rig.settings.AccessPoint, stored);
  QCOMPARE(rig.saves, QStringList{stored});
  QCOMPARE(rig.cunter.text(), shown);
  QCOMPARE(rig.checked(), QStringList{item});
}

void TestAccessPoint::choosingTheCheckedItemAgain() {
  Rig rig;
  rig.item(u"M_load5"_s)->trigger();
  // Triggering a checkable action can flip its mark off; here it must stay on, and the choice is
  // saved a second time.
  rig.item(u"M_load5"_s)->trigger();
  QCOMPARE(rig.saves, (QStringList{u"FENICS-LOAD5"_s, u"FENICS-LOAD5"_s}));
  QCOMPARE(rig.checked(), QStringList{u"M_load5"_s});
  QCOMPARE(rig.cunter.text(), u"ROAD 5"_s);
}

void TestAccessPoint::chosenAfterAHangUp() {
  Rig rig;
  // AccessPoint still has its default here, and the mark expected below shows that this is the key
  // of M_load3.
  rig.accessPoints.markStored();
  rig.cunter.clear();  // what the hang-up leaves
  QCOMPARE(rig.checked(), QStringList{u"M_load3"_s});
  rig.item(u"M_load2"_s)->trigger();
  QCOMPARE(rig.cunter.text(), u"ROAD 2"_s);
  QCOMPARE(rig.checked(), QStringList{u"M_load2"_s});
}

void TestAccessPoint::markedAtTheFirstLayout_data() {
  QTest::addColumn<QString>("stored");
  QTest::addColumn<QStringList>("checked");
  QTest::addColumn<QString>("shown");
  QTest::newRow("FENICS-LOAD2") << u"FENICS-LOAD2"_s << QStringList{u"M_load2"_s} << u"ROAD 2"_s;
  QTest::newRow("FENICS-LOAD7 is NIFTY-ROAD7")
      << u"FENICS-LOAD7"_s << QStringList{u"M_load7"_s} << u"ROAD 7"_s;
  // Keys are matched exactly. A text that is no key leaves the items unmarked and the label blank,
  // and it stays in the record as it is.
  QTest::newRow("the ROAD spelling is not a key") << u"FENICS-ROAD3"_s << QStringList{} << QString();
  QTest::newRow("letter case counts") << u"fenics-load4"_s << QStringList{} << QString();
  QTest::newRow("empty") << QString() << QStringList{} << QString();
}

void TestAccessPoint::markedAtTheFirstLayout() {
  QFETCH(QString, stored);
  QFETCH(QStringList, checked);
  QFETCH(QString, shown);
  Rig rig;
  rig.settings.AccessPoint = stored;
  rig.accessPoints.markStored();
  QCOMPARE(rig.checked(), checked);
  QCOMPARE(rig.cunter.text(), shown);
  QVERIFY(rig.saves.isEmpty());
  QCOMPARE(rig.settings.AccessPoint, stored);
}

QUORRIN_TEST(TestAccessPoint);
#include "tst_access_point.moc"
