#include "commands/opnig.h"
#include "common/recorded_comm.h"
#include "common/scripted_dialogs.h"
#include "common/test_registry.h"
#include "common/virtual_clock.h"
#include "platform/twips.h"
#include "platform/window_placement.h"

#include <QEventLoop>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A message box that, like a real one, runs an event loop while it is open,
// for longer than two of the monitor's ticks.
class LoopingDialogs final : public Dialogs {
 public:
  struct Box {
    Icon icon;
    QString title;
    QString text;
    Buttons buttons;
  };
  Answer message(QWidget*, Icon icon, const QString& title, const QString& text, Buttons buttons) override {
    boxes.push_back({icon, title, text, buttons});
    QEventLoop open;
    VirtualClock::current().at(1200, &open, [&open] { open.quit(); });
    open.exec();
    return Answer::Ok;
  }
  std::optional<QString> openFile(QWidget*, const FileRequest&) override { return std::nullopt; }
  std::optional<QString> saveFile(QWidget*, const FileRequest&) override { return std::nullopt; }
  std::optional<SecretAnswer> askSecret(QWidget*, const SecretRequest&) override { return std::nullopt; }

  QList<Box> boxes;
};

// The monitor over a recording line, with the main window's TransferMode flag
// and UserId as the test sets them.
struct Rig {
  RecordedComm line;
  QString transferMode;
  QString userId = u"QZH46027"_s;
  std::unique_ptr<Opnig> monitor;

  explicit Rig(Dialogs& dialogs) {
    monitor = std::make_unique<Opnig>(
        line.comm, transferMode, [this] { return userId; }, u"QZH46027"_s, dialogs);
    monitor->show();
  }
  QLabel* label(const char* name) const { return monitor->findChild<QLabel*>(QString::fromLatin1(name)); }
  ClockTimer* timer() const { return monitor->findChild<ClockTimer*>(u"Timer1"_s); }
};

}  // namespace

class TestOpnig : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void window();
  void labelsAfterATick();
  void refreshesUntilEnd();
  void otherUserSeesOneBoxAndTheMonitorCloses();
  void deletedOnCloseAfterTheBox();
};

void TestOpnig::window() {
  ScriptedDialogs dialogs;
  Rig rig(dialogs);
  Opnig& w = *rig.monitor;
  QCOMPARE(w.objectName(), u"Opnig"_s);
  QCOMPARE(w.windowTitle(), u"How are You"_s);
  QVERIFY(w.isWindow());
  QVERIFY(w.windowFlags() & Qt::FramelessWindowHint);
  QCOMPARE(w.windowModality(), Qt::NonModal);
  QCOMPARE(w.size(), twipsSize(7620, 2400));
  QCOMPARE(w.pos(), QPoint(twipsToPixels(2796), twipsToPixels(2436)));
  QCOMPARE(w.palette().color(QPalette::Window), QColor(0, 128, 128));

  const QList<std::pair<const char*, QColor>> colours{
      {"Label3", QColor(0, 0, 0)},
      {"Label1", QColor(0, 255, 0)},
      {"Label4", QColor(0, 0, 255)},
      {"Label2", QColor(255, 0, 255)},
  };
  for (const auto& [name, colour] : colours) {
    QLabel* l = rig.label(name);
    QVERIFY2(l, name);
    QCOMPARE(l->palette().color(QPalette::WindowText), colour);
    QCOMPARE(l->palette().color(QPalette::Window), QColor(192, 192, 192));
    QVERIFY(l->autoFillBackground());
    QCOMPARE(l->font().family(), u"System"_s);
    QCOMPARE(l->font().pointSizeF(), 13.2);
  }
  // Rows: Label3; Label1 with Label4 to its right; Label2.
  const QRect first = rig.label("Label3")->geometry();
  const QRect left = rig.label("Label1")->geometry();
  const QRect right = rig.label("Label4")->geometry();
  const QRect third = rig.label("Label2")->geometry();
  QVERIFY(first.bottom() < left.top() && left.top() == right.top() && left.right() < right.left());
  QVERIFY(left.bottom() < third.top());

  auto* end = w.findChild<QPushButton*>(u"Command1"_s);
  QVERIFY(end);
  QCOMPARE(end->text(), u"end"_s);
  QCOMPARE(end->font().family(), u"System"_s);
  QVERIFY(end->geometry().top() > third.bottom());
  QVERIFY(end->geometry().right() > w.width() / 2);

  QVERIFY(rig.timer());
  QCOMPARE(rig.timer()->interval(), 500);
  QVERIFY(!rig.timer()->isActive());
  QVERIFY(!rig.timer()->isSingleShot());
}

void TestOpnig::labelsAfterATick() {
  ScriptedDialogs dialogs;
  Rig rig(dialogs);
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const QString capture = dir.filePath(u"F261216.log"_s);
  QVERIFY(rig.line.comm.setCaptureFileName(capture));
  rig.line.comm.setReceiveNotify(true);
  rig.line.line->deliver("x"_ba);
  QCOMPARE(rig.line.comm.CommEvent(), int(Comm::DataWaiting));
  rig.transferMode = u"B_RD"_s;
  QCOMPARE(rig.label("Label1")->text(), QString());

  rig.monitor->start();

  VTRY_COMPARE(rig.label("Label1")->text(), u"Up_Down = B_RD"_s);
  QCOMPARE(rig.label("Label2")->text(), u"CaptureFil = "_s + capture);
  QCOMPARE(rig.label("Label3")->text(), u"XferSource = "_s + rig.line.comm.XferSource());
  QCOMPARE(rig.label("Label4")->text(), u"CommEvent = 2"_s);
  QCOMPARE(dialogs.count(), 0);
  QVERIFY(rig.monitor->isVisible());
  QVERIFY(rig.line.comm.setCaptureFileName(QString()));
}

void TestOpnig::refreshesUntilEnd() {
  ScriptedDialogs dialogs;
  Rig rig(dialogs);
  rig.monitor->start();
  VTRY_COMPARE(rig.label("Label1")->text(), u"Up_Down = "_s);
  QCOMPARE(rig.label("Label2")->text(), u"CaptureFil = "_s);
  QCOMPARE(rig.label("Label4")->text(), u"CommEvent = 0"_s);

  for (const QString& mode : {u"T_RD"_s, u"B_SD"_s, QString()}) {
    rig.transferMode = mode;
    VTRY_COMPARE(rig.label("Label1")->text(), u"Up_Down = "_s + mode);
    QVERIFY(rig.monitor->isVisible());
  }
  rig.line.comm.setReceiveNotify(true);
  rig.line.line->deliver("x"_ba);
  VTRY_COMPARE(rig.label("Label4")->text(), u"CommEvent = 2"_s);
  QCOMPARE(dialogs.count(), 0);
  QVERIFY(rig.timer()->isActive());

  rig.monitor->findChild<QPushButton*>(u"Command1"_s)->click();
  QVERIFY(!rig.monitor->isVisible());
  QVERIFY(!rig.timer()->isActive());
  rig.transferMode = u"T_RD"_s;
  rig.line.clock.runFor(1200);
  QCOMPARE(rig.label("Label1")->text(), u"Up_Down = "_s);
}

void TestOpnig::otherUserSeesOneBoxAndTheMonitorCloses() {
  LoopingDialogs dialogs;
  Rig rig(dialogs);
  rig.transferMode = u"T_RD"_s;
  rig.monitor->start();
  VTRY_COMPARE(rig.label("Label1")->text(), u"Up_Down = T_RD"_s);
  QVERIFY(rig.monitor->isVisible());

  // The user ID is read at every tick: a change shows at the next one.
  rig.userId = u"ABC01234"_s;
  VTRY_VERIFY(!rig.monitor->isVisible());
  QCOMPARE(dialogs.boxes.size(), 1);
  const LoopingDialogs::Box& box = dialogs.boxes.first();
  QCOMPARE(box.icon, Dialogs::Icon::Critical);
  QCOMPARE(box.title, u"ABC01234"_s);
  QCOMPARE(box.text, QString());
  QCOMPARE(box.buttons, Dialogs::Buttons::Ok);
  QVERIFY(!rig.timer()->isActive());
  rig.line.clock.runFor(1200);
  QCOMPARE(dialogs.boxes.size(), 1);
}

void TestOpnig::deletedOnCloseAfterTheBox() {
  ScriptedDialogs dialogs;
  dialogs.answerNext(Dialogs::Answer::Ok);
  RecordedComm line;
  const QString transferMode;
  QPointer<Opnig> monitor = new Opnig(
      line.comm, transferMode, [] { return u"qzh46027"_s; }, u"QZH46027"_s, dialogs);
  monitor->setAttribute(Qt::WA_DeleteOnClose);
  monitor->show();
  monitor->start();

  VTRY_VERIFY(!monitor);
  QCOMPARE(dialogs.count(), 1);
  QCOMPARE(dialogs.records().first().title, u"qzh46027"_s);
  QVERIFY(!dialogs.anyUnscripted());
}

QUORRIN_TEST(TestOpnig);
#include "tst_opnig.moc"
