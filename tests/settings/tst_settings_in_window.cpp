/*
 * Opens the settings dialogs from the main window's menu and follows a choice to the record, the
 * settings file and the open port. Each test builds its own MainxFixture, works a dialog by the
 * names of its controls, then looks at the window's settings, the file or both. An accepted choice
 * has to be found again by a fresh load of the file; a cancelled or refused one has to leave the
 * file byte for byte as it was.
 */
#include "common/mainx_fixture.h"
#include "common/test_registry.h"
#include "settings/fake_line.h"
#include "settings/set_modem.h"
#include "shell/settings_store.h"
#include "terminal/comm.h"

#include <QAbstractButton>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Gives empty bytes when the file cannot be opened, so a comparison of before and after also works
// while no file exists.
QByteArray fileBytes(MainxFixture& f) {
  QFile file(f.w().home().settingsFile());
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Loads through a second store on the same file and secrets, so the result is what was written,
// not what the window has in memory.
Settings reloaded(MainxFixture& f) {
  Settings s;
  SettingsStore(f.w().home().settingsFile(), f.secrets).load(s);
  return s;
}

// The menu action has to return with the dialog still open, otherwise the lookup finds nothing to
// hand back.
QDialog* openFromTheMenu(MainxFixture& f, const QString& item, const QString& dialog) {
  f.w().findChild<QAction*>(item)->trigger();
  return f.w().findChild<QDialog*>(dialog);
}

void click(QDialog* dialog, const QString& name) {
  auto* control = dialog->findChild<QAbstractButton*>(name);
  QVERIFY2(control, qPrintable(name));
  control->click();
}

}  // namespace

// The main window's share of the settings dialogs: it applies what a dialog
// hands over, tells a refusal, and saves only what was applied.
class TestSettingsInWindow : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void modemChoiceSavedThenTheModemReset() {
    MainxFixture f;
    const QByteArray before = fileBytes(f);
    QDialog* dialog = openFromTheMenu(f, u"m_modem"_s, u"Set_Modem"_s);
    QVERIFY(dialog);
    for (const QString& name : {u"com2"_s, u"S19200"_s, u"Option6"_s}) click(dialog, name);
    dialog->findChild<QLineEdit*>(u"Text3"_s)->setText(u"&K3"_s);
    const qint64 start = f.clock.elapsedMs();
    bool savedBeforeTheReset = false;
    bool dtrDropped = false;
    // The reset runs inside the click on Command1, so this probe is planned beforehand for 1000 ms
    // after the start. It reads the file and the DTR signal in the middle of the reset; both flags
    // stay false if it does not run.
    f.clock.at(start + 1000, [&] {
      savedBeforeTheReset = reloaded(f).CommPort == 2;
      dtrDropped = !f.sim->dtr();
    });

    click(dialog, u"Command1"_s);

    QVERIFY(savedBeforeTheReset);
    QVERIFY(dtrDropped);
    // The click itself takes up at least 3000 ms of the fixture's clock, and DTR is up again
    // afterwards.
    QVERIFY(f.clock.elapsedMs() - start >= 3000);
    QVERIFY(f.sim->dtr());
    const Settings saved = reloaded(f);
    QCOMPARE(saved.CommPort, 2);
    QCOMPARE(saved.PortSettings, u"19200,n,8,1"_s);
    QCOMPARE(saved.DialType, u"ﾊﾟﾙｽﾀﾞｲﾔﾙ"_s);
    QCOMPARE(saved.ModemInit, u"&K3"_s);
    QVERIFY(fileBytes(f) != before);
    QCOMPARE(f.w().comm().PortNumber(), 2);
    QVERIFY(f.w().comm().PortOpen());
    QCOMPARE(f.w().comm().LineSettings(), u"19200,n,8,1"_s);
    VTRY_VERIFY(!f.w().findChild<QDialog*>(u"Set_Modem"_s));
    QCOMPARE(f.dialogs.count(), 0);
  }

  void modemRefusalToldAndNothingSaved() {
    MainxFixture f({}, [](Clock&, const QString&) {
      return std::make_unique<FakeLine>(u"fake-picky-modem"_s,
                                        FakeLine::Refusals{.open = {}, .speeds = {19200}});
    });
    const QByteArray before = fileBytes(f);
    const Settings record = f.w().settings();
    QDialog* dialog = openFromTheMenu(f, u"m_modem"_s, u"Set_Modem"_s);
    click(dialog, u"S19200"_s);
    click(dialog, u"Option6"_s);

    click(dialog, u"Command1"_s);

    QCOMPARE(f.dialogs.count(), 1);
    QCOMPARE(f.dialogs.records().constFirst().text, u"ＤＴＥ速度の設定が間違っています。"_s);
    QVERIFY(dialog->isVisible());
    QVERIFY(dialog->findChild<QRadioButton*>(u"S2400"_s)->isChecked());
    QCOMPARE(f.w().comm().LineSettings(), u"2400,n,8,1"_s);
    QCOMPARE(f.w().settings().PortSettings, u"2400,n,8,1"_s);
    // Option6 was picked together with the refused speed, and the refusal drops it too: the dial
    // type stays as it was.
    QCOMPARE(f.w().settings().DialType, record.DialType);
    QCOMPARE(fileBytes(f), before);

    // Cancelling keeps the record on what the line was put back on, unsaved.
    click(dialog, u"Command2"_s);
    VTRY_VERIFY(!f.w().findChild<QDialog*>(u"Set_Modem"_s));
    QCOMPARE(f.w().settings().PortSettings, u"2400,n,8,1"_s);
    QCOMPARE(fileBytes(f), before);
  }

  void cancelAppliesNothing_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("control");  // clicked, or a text box typed into
    QTest::newRow("m_modem") << u"m_modem"_s << u"Set_Modem"_s << u"com2"_s;
    QTest::newRow("m_nifty") << u"m_nifty"_s << u"Set_Nifty"_s << u"Text2"_s;
    QTest::newRow("m_Omake") << u"m_Omake"_s << u"Set_Opt"_s << u"SSCheck3"_s;
  }
  void cancelAppliesNothing() {
    QFETCH(QString, item);
    QFETCH(QString, dialog);
    QFETCH(QString, control);
    MainxFixture f;
    const QByteArray before = fileBytes(f);
    const Settings record = f.w().settings();
    QDialog* d = openFromTheMenu(f, item, dialog);
    // The type of the control decides: Text2 is a line edit and gets a text, com2 and SSCheck3 are
    // not, so they are clicked.
    if (auto* box = d->findChild<QLineEdit*>(control)) {
      box->setText(u"XYZ99999"_s);
    } else {
      click(d, control);
    }

    d->reject();

    VTRY_VERIFY(!f.w().findChild<QDialog*>(dialog));
    QVERIFY(f.w().settings() == record);
    QCOMPARE(fileBytes(f), before);
    // Cancelling must leave the port alone as well: still open on number 1, although the first row
    // clicked com2.
    QCOMPARE(f.w().comm().PortNumber(), 1);
    QVERIFY(f.w().comm().PortOpen());
  }

  void okAppliesAndSaves_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("okButton");
    QTest::newRow("m_nifty") << u"m_nifty"_s << u"Set_Nifty"_s << u"SSCommand1"_s;
    QTest::newRow("m_Omake") << u"m_Omake"_s << u"Set_Opt"_s << u"SSCommand1"_s;
  }
  void okAppliesAndSaves() {
    QFETCH(QString, item);
    QFETCH(QString, dialog);
    QFETCH(QString, okButton);
    MainxFixture f;
    QDialog* d = openFromTheMenu(f, item, dialog);
    // Whichever of the two controls the dialog has is changed, so one body serves both rows.
    if (auto* id = d->findChild<QLineEdit*>(u"Text2"_s)) id->setText(u"XYZ99999"_s);
    if (d->findChild<QAbstractButton*>(u"SSCheck3"_s)) click(d, u"SSCheck3"_s);

    click(d, okButton);

    VTRY_VERIFY(!f.w().findChild<QDialog*>(dialog));
    const Settings saved = reloaded(f);
    QVERIFY(saved == f.w().settings());
    if (item == u"m_nifty"_s) {
      QCOMPARE(saved.UserId, u"XYZ99999"_s);
      // Only the ID was edited here; the password must survive the save and the reload.
      QCOMPARE(saved.Password, u"PASS"_s);
    } else {
      QCOMPARE(saved.AutoDial, u"D_Yes"_s);
    }
  }
};

QUORRIN_TEST(TestSettingsInWindow);
#include "tst_settings_in_window.moc"
