#include "common/mainx_fixture.h"
#include "common/named_pipe.h"
#include "common/test_registry.h"
#include "services/help_index.h"
#include "services/help_window.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextImageFormat>

namespace {

const QString kManualFixture = QStringLiteral(QUORRIN_TEST_DATA "/help/manual.html");
const QString kRealManual = QStringLiteral(QUORRIN_TEST_DATA "/../../resources/help/quorrin23.html");

QString readUtf8(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QList<QWidget*> helpWindows() {
  QList<QWidget*> found;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QStringLiteral("HelpWindow") && w->isVisible()) found << w;
  return found;
}

// The main window with the test manual in its program's directory.
struct HelpFixture : MainxFixture {
  HelpFixture() { QFile::copy(kManualFixture, manualPath()); }
  QString manualPath() const { return QDir(dir.path()).filePath(QStringLiteral("quorrin23.html")); }

  QWidget* openManual() {
    w().findChild<QAction*>(QStringLiteral("m_manual"))->trigger();
    const QList<QWidget*> windows = helpWindows();
    return windows.size() == 1 ? windows.constFirst() : nullptr;
  }
};

QLineEdit* search(QWidget* help) { return help->findChild<QLineEdit*>(QStringLiteral("HelpSearch")); }
QListWidget* index(QWidget* help) { return help->findChild<QListWidget*>(QStringLiteral("HelpIndex")); }
QTextBrowser* text(QWidget* help) { return help->findChild<QTextBrowser*>(QStringLiteral("HelpText")); }

QStringList shownKeywords(QWidget* help) {
  QStringList shown;
  for (int row = 0; row < index(help)->count(); ++row)
    if (!index(help)->item(row)->isHidden()) shown << index(help)->item(row)->text();
  return shown;
}

void type(QWidget* target, const QString& text) {
  QInputMethodEvent commit;
  commit.setCommitString(text);
  QApplication::sendEvent(target, &commit);
}

// The text of the first block shown at the top of the manual's view.
QString topBlock(QTextBrowser* browser) { return browser->cursorForPosition(QPoint(4, 4)).block().text(); }

}  // namespace

class TestHelpWindow : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void manualOpensAtItsKeywordSearch() {
    HelpFixture f;
    f.w().show();
    QWidget* help = f.openManual();
    QVERIFY(help);
    QVERIFY(help->isWindow());
    QCOMPARE(help->windowModality(), Qt::NonModal);
    QVERIFY(QTest::qWaitForWindowActive(help));
    QCOMPARE(QApplication::focusWidget(), search(help));
    QVERIFY(search(help)->text().isEmpty());
    QCOMPARE(shownKeywords(help),
             (QStringList{QStringLiteral("BYE"), QStringLiteral("ダイヤル（電話をかける）"),
                          QStringLiteral("ダイヤル（ヘルプの使い方）"), QStringLiteral("ヘルプ"),
                          QStringLiteral("終了"), QStringLiteral("電話をかける")}));
    QVERIFY(f.dialogs.records().isEmpty());
    // The main window stays usable while the help is open.
    QVERIFY(f.w().findChild<QAction*>(QStringLiteral("M_gogo"))->isEnabled());
  }

  void typingFiltersTheKeywords_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("latin, any case") << QStringLiteral("by") << QStringList{QStringLiteral("BYE")};
    const QStringList dial{QStringLiteral("ダイヤル（電話をかける）"),
                           QStringLiteral("ダイヤル（ヘルプの使い方）")};
    QTest::newRow("half-width katakana") << QStringLiteral("ﾀﾞｲﾔ") << dial;
    QTest::newRow("hiragana for katakana") << QStringLiteral("だいやる") << dial;
    QTest::newRow("katakana for hiragana")
        << QStringLiteral("カケル") << QStringList{QStringLiteral("電話をかける")};
    QTest::newRow("not the section's title") << QStringLiteral("使い方") << QStringList{};
    QTest::newRow("full-width latin") << QStringLiteral("ＢＹＥ") << QStringList{QStringLiteral("BYE")};
    QTest::newRow("middle of a word")
        << QStringLiteral("かけ") << QStringList{QStringLiteral("電話をかける")};
    QTest::newRow("nothing found") << QStringLiteral("転送") << QStringList{};
  }
  void typingFiltersTheKeywords() {
    QFETCH(QString, typed);
    QFETCH(QStringList, shown);
    HelpFixture f;
    QWidget* help = f.openManual();
    QVERIFY(help);
    type(search(help), typed);
    QCOMPARE(search(help)->text(), typed);
    QCOMPARE(shownKeywords(help), shown);
    search(help)->clear();
    QCOMPARE(shownKeywords(help).size(), 6);
  }

  void choosingAKeywordShowsItsSection_data() {
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<bool>("byEnter");
    QTest::addColumn<QString>("section");
    QTest::newRow("clicked") << QStringLiteral("BYE") << false << QStringLiteral("BYEで終わる");
    QTest::newRow("found and Enter") << QStringLiteral("ﾍﾙﾌﾟ") << true << QStringLiteral("ヘルプの使い方");
    QTest::newRow("first section") << QStringLiteral("電話") << true << QStringLiteral("電話をかける");
  }
  void choosingAKeywordShowsItsSection() {
    QFETCH(QString, keyword);
    QFETCH(bool, byEnter);
    QFETCH(QString, section);
    HelpFixture f;
    QWidget* help = f.openManual();
    QVERIFY(help);
    QTextBrowser* browser = text(help);
    // Away from the top first, so that going to the first section has to move.
    browser->verticalScrollBar()->setValue(browser->verticalScrollBar()->maximum() / 2);
    if (byEnter) {
      type(search(help), keyword);
      QTest::keyClick(search(help), Qt::Key_Return);
    } else {
      QListWidgetItem* item = index(help)->findItems(keyword, Qt::MatchExactly).value(0);
      QVERIFY(item);
      const QRect place = index(help)->visualItemRect(item);
      QTest::mouseClick(index(help)->viewport(), Qt::LeftButton, {}, place.center());
    }
    QCOMPARE(topBlock(browser), section);
  }

  void askingAgainRaisesTheSameWindow() {
    HelpFixture f;
    f.w().show();
    QPointer<QWidget> first = f.openManual();
    QVERIFY(first);
    type(search(first), QStringLiteral("BYE"));
    f.w().activateWindow();
    QWidget* second = f.openManual();
    QCOMPARE(second, first.data());
    QCOMPARE(helpWindows().size(), 1);
    QVERIFY(QTest::qWaitForWindowActive(second));
    QVERIFY(search(second)->text().isEmpty());
    QCOMPARE(QApplication::focusWidget(), search(second));
  }

  void quittingClosesTheHelp() {
    HelpFixture f;
    f.w().show();
    QPointer<QWidget> help = f.openManual();
    QVERIFY(help);
    f.dialogs.answerNext(Dialogs::Answer::Ok);
    QVERIFY(f.w().close());
    QTRY_VERIFY(!help);
    QVERIFY(helpWindows().isEmpty());
  }

  void cancelledQuitKeepsTheHelp() {
    HelpFixture f;
    f.w().show();
    QPointer<QWidget> help = f.openManual();
    f.dialogs.answerNext(Dialogs::Answer::Cancel);
    QVERIFY(!f.w().close());
    QCoreApplication::processEvents();
    QVERIFY(help && help->isVisible());
  }

  void indexIsReadFromTheAnchors() {
    const QString html = QStringLiteral(
        "<a name=\"a\" data-keywords=\"ｂ;Ａ\"><A DATA-KEYWORDS=\"ｃ\" NAME=\"c\">"
        "<a href=\"#a\" data-keywords=\"ignored\"><a name=\"d\"><a name=\"a\" data-keywords=\"ｂ\">");
    const QList<HelpKeyword> expected{{QStringLiteral("Ａ"), QStringLiteral("a"), {}},
                                      {QStringLiteral("ｂ"), QStringLiteral("a"), {}},
                                      {QStringLiteral("ｃ"), QStringLiteral("c"), {}}};
    QCOMPARE(readHelpKeywords(html), expected);
  }

  void widthVariantsAreOneKeyword() {
    const QString html = QStringLiteral(
        "<a name=\"send\" data-keywords=\"BPLUS送信;ＢＰＬＵＳ送信;ｺﾏﾝﾄﾞ\"><a name=\"account\" "
        "data-keywords=\"ID\">"
        "<a name=\"book\" data-keywords=\"ＩＤ;コマンド\"><a name=\"dial\" data-keywords=\"コマンド\">");
    const QList<HelpKeyword> index = readHelpKeywords(html);
    QMultiHash<QString, QString> anchorsOf;
    QSet<QString> spellings;
    for (const HelpKeyword& entry : index) {
      anchorsOf.insert(entry.keyword.normalized(QString::NormalizationForm_KC), entry.anchor);
      spellings.insert(entry.keyword);
    }
    QCOMPARE(anchorsOf.values(QStringLiteral("BPLUS送信")), QStringList{QStringLiteral("send")});
    // Every section a spelling led to is still found, under one spelling.
    QStringList idSections = anchorsOf.values(QStringLiteral("ID"));
    idSections.sort();
    QCOMPARE(idSections, (QStringList{QStringLiteral("account"), QStringLiteral("book")}));
    QCOMPARE(anchorsOf.count(QStringLiteral("コマンド")), 3);
    QCOMPARE(index.size(), 6);
    QCOMPARE(spellings.size(), 3);
  }

  void searchFoldsCaseWidthAndKana_data() {
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("found");
    QTest::newRow("hiragana") << QStringLiteral("ダイヤル") << QStringLiteral("だいやる") << true;
    QTest::newRow("half-width and voiced marks")
        << QStringLiteral("ゴシック") << QStringLiteral("ｺﾞしっく") << true;
    QTest::newRow("iteration mark") << QStringLiteral("ヽ") << QStringLiteral("ゝ") << true;
    QTest::newRow("mixed in a word") << QStringLiteral("ログイン") << QStringLiteral("ろぐイン") << true;
    QTest::newRow("full-width latin, any case")
        << QStringLiteral("bplus") << QStringLiteral("ＢＰＬ") << true;
    QTest::newRow("other kana") << QStringLiteral("ダイヤル") << QStringLiteral("たいやる") << false;
    QTest::newRow("prolonged mark is no vowel")
        << QStringLiteral("モデム") << QStringLiteral("もーでむ") << false;
  }
  void searchFoldsCaseWidthAndKana() {
    QFETCH(QString, keyword);
    QFETCH(QString, typed);
    QFETCH(bool, found);
    QCOMPARE(keywordMatches(keyword, typed), found);
  }

  // A keyword that leads to several sections is listed once for each, named
  // with the section's title; its kana and width forms are one keyword.
  void keywordOfSeveralSectionsNamesThem() {
    const QString html = QStringLiteral(
        "<h3><a name=\"account\" data-keywords=\"ID;ろぐいん\">アカウントの<b>設定</b></a></h3>"
        "<h3><a name=\"add\" data-keywords=\"ＩＤ;アドレス帳\">アドレス帳 &amp; ＩＤ</a></h3>"
        "<h3><a name=\"dial\" data-keywords=\"ログイン\"></a>ダイヤル</h3>");
    QStringList labels;
    for (const HelpKeyword& entry : readHelpKeywords(html)) labels << entry.label();
    QCOMPARE(labels,
             (QStringList{QStringLiteral("ID（アカウントの設定）"), QStringLiteral("ID（アドレス帳 & ＩＤ）"),
                          QStringLiteral("アドレス帳"), QStringLiteral("ろぐいん（アカウントの設定）"),
                          QStringLiteral("ろぐいん（dial）")}));
  }

  // The manual's pictures are as wide as the pane at most, in their own
  // proportions, and as the page gives them where the pane has room.
  void picturesFitThePane() {
    HelpWindow help;
    QVERIFY(help.load(kRealManual));
    help.resize(700, 500);
    help.show();
    QVERIFY(QTest::qWaitForWindowExposed(&help));
    QTextBrowser* browser = text(&help);
    auto pictures = [browser] {
      QList<QTextImageFormat> found;
      for (QTextBlock block = browser->document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
          if (it.fragment().charFormat().isImageFormat()) found << it.fragment().charFormat().toImageFormat();
      return found;
    };
    const qreal room = browser->viewport()->width() - 2 * browser->document()->documentMargin();
    QVERIFY(room < 640);
    int scaled = 0;
    for (const QTextImageFormat& picture : pictures()) {
      const QSize own = QImage(QFileInfo(kRealManual).dir().filePath(picture.name())).size();
      QVERIFY2(picture.width() > 0 && picture.width() <= room, qPrintable(picture.name()));
      QVERIFY2(qAbs(picture.height() - picture.width() * own.height() / own.width()) < 1,
               qPrintable(picture.name()));
      scaled += picture.width() < own.width();
    }
    QVERIFY(scaled >= 2);

    help.resize(1600, 1000);
    QTRY_VERIFY(browser->viewport()->width() > 1200);
    QMap<QString, qreal> widths;
    for (const QTextImageFormat& picture : pictures()) widths.insert(picture.name(), picture.width());
    QCOMPARE(widths.value(QStringLiteral("images/main.png")), 640.0);
    QCOMPARE(
        widths.value(QStringLiteral("images/set_modem.png")),
        qreal(QImage(QFileInfo(kRealManual).dir().filePath(QStringLiteral("images/set_modem.png"))).width()));
  }

  // Neither the manual nor a picture beside it is read from a named pipe, whose
  // open would hold the program until a writer came; the rest of the manual shows.
  void namedPipesAreNotRead() {
    QTemporaryDir dir;
    HelpWindow help;
    const NamedPipe manualPipe(dir.filePath(QStringLiteral("pipe.html")));
    QVERIFY(manualPipe.made());
    QVERIFY(!help.load(dir.filePath(QStringLiteral("pipe.html"))));
    QVERIFY(!manualPipe.opened());

    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("images")));
    const NamedPipe picturePipe(dir.filePath(QStringLiteral("images/pipe.png")));
    QVERIFY(picturePipe.made());
    const QString manual = dir.filePath(QStringLiteral("quorrin23.html"));
    QFile page(manual);
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.write(
        "<html><body><h2 id=\"a\">Picture</h2><p><img "
        "src=\"images/pipe.png\"></p><p>after</p></body></html>");
    page.close();
    QVERIFY(help.load(manual));
    help.show();
    QVERIFY(QTest::qWaitForWindowExposed(&help));
    QVERIFY(text(&help)->toPlainText().contains(QStringLiteral("after")));
    QVERIFY(!picturePipe.opened());
  }

  // At its usual size the window is wider than a small screen.
  void windowFitsItsScreen() {
    HelpFixture f;
    f.w().show();
    QWidget* help = f.openManual();
    QVERIFY(help);
    const QRect available = help->screen()->availableGeometry();
    QVERIFY(available.width() < 900);
    QVERIFY2(available.contains(help->frameGeometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                       .arg(help->frameGeometry().x())
                                                                       .arg(help->frameGeometry().y())
                                                                       .arg(help->frameGeometry().width())
                                                                       .arg(help->frameGeometry().height())));
  }

  // The manual that ships: every keyword leads to an anchor that is there, and
  // every picture it shows is beside it.
  void shippedManualHoldsTogether() {
    const QString html = readUtf8(kRealManual);
    QVERIFY(!html.isEmpty());
    const QList<HelpKeyword> index = readHelpKeywords(html);
    QVERIFY(index.size() > 40);
    QTextDocument document;
    document.setHtml(html);
    QSet<QString> anchors;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
      for (auto it = block.begin(); !it.atEnd(); ++it)
        for (const QString& name : it.fragment().charFormat().anchorNames()) anchors.insert(name);
    QSet<QString> labels;
    for (const HelpKeyword& entry : index) {
      QVERIFY2(anchors.contains(entry.anchor), qPrintable(entry.keyword));
      QVERIFY2(!labels.contains(entry.label()), qPrintable(entry.label()));
      labels.insert(entry.label());
    }
    static const QRegularExpression image(QStringLiteral("<img [^>]*src=\"([^\"]+)\""));
    const QDir folder = QFileInfo(kRealManual).dir();
    int pictures = 0;
    for (const QRegularExpressionMatch& m : image.globalMatch(html)) {
      QVERIFY2(QFileInfo(folder.filePath(m.captured(1))).isFile(), qPrintable(m.captured(1)));
      ++pictures;
    }
    QVERIFY(pictures >= 5);
  }
};

QUORRIN_TEST(TestHelpWindow);
#include "tst_help_window.moc"
