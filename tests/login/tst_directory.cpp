#include "common/file_size_limit.h"
#include "common/test_registry.h"
#include "core/cp932.h"
#include "login/directory.h"
#include "login/login_replay.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QByteArray kBom("\xEF\xBB\xBF");

// Comments, an old entry with a comment after it, an entry with a name, steps
// and a key this program does not know, an entry with an option it does not
// know, a numberless entry, and a last line without its line end.
QByteArray sample(const QByteArray& lineEnd, const QByteArray& comment) {
  QByteArray text;
  const QList<QByteArray> lines{"; " + comment,
                                "[numbers]",
                                "0120-00-0003 = bbs.example.org:2323 ; our BBS",
                                "",
                                "0120000004=127.0.0.1:23,telnet",
                                "@name=Home",
                                "@wait=login:",
                                "@send=guest",
                                "@colour=blue",
                                "@wait=Password:",
                                "@secret=phonebook/home-2",
                                "@limit=45000",
                                "@fail=Login incorrect; try again",
                                "0120000006=host:23,shell",
                                "@address=[::1]:2000,raw,fast",
                                "; the end"};
  for (const QByteArray& line : lines) text += line + lineEnd;
  return text + "no equals sign";
}

struct Encoding {
  QByteArray prefix;
  QByteArray comment;  // "ホスト" in the file's encoding
};

DirectoryEntry entry(const QString& name, const QString& number, const char* host, quint16 port) {
  DirectoryEntry made;
  made.name = name;
  made.number = number;
  made.target.host = QString::fromLatin1(host);
  made.target.port = port;
  return made;
}

// The lines of `bytes` that are not in `before`, in order, and the count of
// lines of `before` that are gone: what a change touched.
std::pair<QList<QByteArray>, qsizetype> difference(const QByteArray& before, const QByteArray& after) {
  QList<QByteArray> old = before.split('\n');
  QList<QByteArray> added;
  for (const QByteArray& line : after.split('\n')) {
    if (const qsizetype at = old.indexOf(line); at >= 0) {
      old.removeAt(at);
    } else {
      added.append(line);
    }
  }
  return {added, old.size()};
}

}  // namespace

class TestDirectory : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void reads_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("code page 932, CR LF") << sample("\r\n", "\x83\x7A\x83\x58\x83\x67");
    QTest::newRow("UTF-8 with BOM, LF") << kBom + sample("\n", "\xE3\x83\x9B\xE3\x82\xB9\xE3\x83\x88");
  }
  void reads() {
    QFETCH(QByteArray, file);
    QString problem;
    const std::optional<Directory> directory = Directory::fromBytes(file, &problem);
    QVERIFY2(directory, qPrintable(problem));
    QCOMPARE(directory->toBytes(), file);
    const QList<DirectoryEntry>& entries = directory->entries();
    QCOMPARE(entries.size(), 4);
    QCOMPARE(entries[0], entry(QString(), QStringLiteral("0120-00-0003"), "bbs.example.org", 2323));
    DirectoryEntry home = entry(QStringLiteral("Home"), QStringLiteral("0120000004"), "127.0.0.1", 23);
    home.target.telnet = NetTarget::Telnet::On;
    home.steps = {LoginStep{QStringLiteral("login:"), QStringLiteral("guest"), {}, 30'000, {}},
                  LoginStep{QStringLiteral("Password:"),
                            {},
                            QStringLiteral("phonebook/home-2"),
                            45'000,
                            QStringLiteral("Login incorrect; try again")}};
    QCOMPARE(entries[1], home);
    // Shown with what is not understood, which the phone book does not dial, and says why.
    DirectoryEntry shell = entry({}, QStringLiteral("0120000006"), "host", 23);
    shell.unknownOptions = {QStringLiteral("shell")};
    QCOMPARE(entries[2], shell);
    DirectoryEntry raw = entry({}, {}, "::1", 2000);
    raw.target.telnet = NetTarget::Telnet::Off;
    raw.target.fast = true;
    QCOMPARE(entries[3], raw);
    // The phone book that dials by number reads the same file as before, the directory's lines skipped.
    const PhoneBook book = PhoneBook::parse(file);
    QCOMPARE(book.size(), 2);
    QVERIFY(book.find("0120000004") == home.target);
    QVERIFY(!book.find("0120000006"));
    QVERIFY2(book.refusal("0120000006").contains(QStringLiteral("「,shell」")),
             qPrintable(book.refusal("0120000006")));
    QCOMPARE(book.refusal("0120000004"), QString());
  }

  // A file with nothing in it stays so until an entry is written, in UTF-8.
  void emptyFilesWriteBackAsTheyWere() {
    for (const QByteArray& file : {QByteArray(), kBom}) {
      std::optional<Directory> directory = Directory::fromBytes(file, nullptr);
      QVERIFY(directory);
      QCOMPARE(directory->toBytes(), file);
      QCOMPARE(directory->add(entry({}, QStringLiteral("0120000003"), "bbs.example.org", 2323)), QString());
      QCOMPARE(directory->toBytes(), kBom + "0120000003=bbs.example.org:2323\n");
    }
  }

  // The last line of a file, without its line end or with a CR alone, is an
  // entry that gets lines after it, or the line after it is added: they read
  // back as written, not as the rest of that line.
  void linesAfterAnUnendedLastLine_data() {
    QTest::addColumn<QByteArray>("end");  // of the file's last line
    QTest::newRow("no line end") << QByteArray();
    QTest::newRow("a CR alone") << QByteArray("\r");
  }
  void linesAfterAnUnendedLastLine() {
    QFETCH(QByteArray, end);
    const QByteArray file = "0120000003=a.example:23\r\n0120000005=b.example:23 ; last" + end;
    std::optional<Directory> directory = Directory::fromBytes(file, nullptr);
    QVERIFY(directory);
    DirectoryEntry changed = directory->entries().at(1);
    changed.name = QStringLiteral("B");
    changed.steps = {LoginStep{QStringLiteral("login:"), QStringLiteral("guest"), {}, 45'000, {}}};
    QCOMPARE(directory->change(1, changed), QString());
    QCOMPARE(directory->toBytes(),
             "0120000003=a.example:23\r\n0120000005=b.example:23 ; last\r\n@name=B\r\n"
             "@wait=login:\r\n@send=guest\r\n@limit=45000\r\n");
    std::optional<Directory> again = Directory::fromBytes(directory->toBytes(), nullptr);
    QVERIFY(again);
    QCOMPARE(again->entries(), directory->entries());

    directory = Directory::fromBytes("@address=c.example:23\r\n@fail=Login incorrect" + end, nullptr);
    QVERIFY(directory);
    QCOMPARE(directory->add(entry({}, QStringLiteral("0120000006"), "d.example", 23)), QString());
    again = Directory::fromBytes(directory->toBytes(), nullptr);
    QVERIFY(again);
    QCOMPARE(again->entries(), directory->entries());
    QCOMPARE(again->entries().at(0).steps.at(0).failureText, QStringLiteral("Login incorrect"));
  }

  // Each edit touches the lines of its entry only; the rest stays byte for
  // byte, in the file's own encoding and line ends.
  void editsTouchOnlyTheirEntry_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("lineEnd");
    QTest::addColumn<bool>("utf8");
    QTest::newRow("code page 932, CR LF")
        << sample("\r\n", "\x83\x7A\x83\x58\x83\x67") << QByteArray("\r\n") << false;
    QTest::newRow("UTF-8 with BOM, LF")
        << kBom + sample("\n", "\xE3\x83\x9B\xE3\x82\xB9\xE3\x83\x88") << QByteArray("\n") << true;
  }
  void editsTouchOnlyTheirEntry() {
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, lineEnd);
    QFETCH(bool, utf8);
    Directory directory = *Directory::fromBytes(file, nullptr);

    // A new entry with a Japanese name goes to the end, in the file's encoding.
    DirectoryEntry added = entry(QStringLiteral("ホスト"), QString(), "bbs.example.net", 23);
    added.steps = {LoginStep{QStringLiteral("ＩＤ："), QStringLiteral("ABC01234"), {}, 30'000, {}}};
    QCOMPARE(directory.add(added), QString());
    QByteArray expected = file + lineEnd;
    const auto encode = [&](const QString& text) { return utf8 ? text.toUtf8() : encodeCp932(text); };
    for (const char* line : {"@address=bbs.example.net", "@name=ホスト", "@wait=ＩＤ：", "@send=ABC01234"})
      expected += encode(QString::fromUtf8(line)) + lineEnd;
    QCOMPARE(directory.toBytes(), expected);
    QCOMPARE(directory.entries().last(), added);

    // A changed name replaces the name's line, nothing else: the old steps and the unknown key stay.
    QByteArray before = directory.toBytes();
    DirectoryEntry home = directory.entries()[1];
    home.name = QStringLiteral("Home 2");
    QCOMPARE(directory.change(1, home), QString());
    auto [added1, gone1] = difference(before, directory.toBytes());
    QCOMPARE(added1, QList<QByteArray>{"@name=Home 2" + lineEnd.left(lineEnd.size() - 1)});
    QCOMPARE(gone1, 1);
    QVERIFY(directory.toBytes().contains("@colour=blue" + lineEnd));
    QCOMPARE(directory.entries()[1], home);

    // A changed address rewrites the entry line alone, its comment with it.
    before = directory.toBytes();
    DirectoryEntry first = directory.entries()[0];
    first.target.port = 2424;
    first.target.telnet = NetTarget::Telnet::Off;
    QCOMPARE(directory.change(0, first), QString());
    auto [added2, gone2] = difference(before, directory.toBytes());
    QCOMPARE(added2,
             QList<QByteArray>{"0120-00-0003=bbs.example.org:2424,raw" + lineEnd.left(lineEnd.size() - 1)});
    QCOMPARE(gone2, 1);

    // Changed steps rewrite the step lines; an unchanged change writes nothing.
    before = directory.toBytes();
    home.steps.removeLast();
    QCOMPARE(directory.change(1, home), QString());
    QCOMPARE(directory.change(1, home), QString());
    auto [added3, gone3] = difference(before, directory.toBytes());
    QCOMPARE(added3, QList<QByteArray>());
    QCOMPARE(gone3, 4);
    QCOMPARE(directory.entries()[1], home);

    // A deleted entry takes its own lines along, the lines around it stay.
    before = directory.toBytes();
    directory.remove(1);
    auto [added4, gone4] = difference(before, directory.toBytes());
    QCOMPARE(added4, QList<QByteArray>());
    QCOMPARE(gone4, 5);
    QCOMPARE(directory.entries().size(), 4);
    QVERIFY(directory.toBytes().startsWith(file.left(file.indexOf("0120-00-0003"))));
    QVERIFY(
        directory.toBytes().contains("0120000006=host:23,shell" + lineEnd + "@address=[::1]:2000,raw,fast"));

    // What the directory wrote, it reads back the same.
    const std::optional<Directory> again = Directory::fromBytes(directory.toBytes(), nullptr);
    QVERIFY(again);
    QCOMPARE(again->entries(), directory.entries());
  }

  // Options not understood stay as written through edits of anything else,
  // and go only when the user takes them out.
  void optionsNotUnderstoodAreKept() {
    const QByteArray file = "0120000006=host:23,FSAT , raw\n@name=Mine\n@address=ssh://h,telnet,wide\n"_ba;
    Directory directory = *Directory::fromBytes(file, nullptr);
    QCOMPARE(directory.entries().size(), 2);
    DirectoryEntry numbered = directory.entries()[0];
    QCOMPARE(numbered.unknownOptions, QStringList{QStringLiteral("FSAT")});
    QCOMPARE(numbered.target.telnet, NetTarget::Telnet::Off);
    QCOMPARE(directory.entries()[1].unknownOptions, QStringList{QStringLiteral("telnet")});
    QVERIFY(directory.entries()[1].target.ambiguousWide);

    numbered.name = QStringLiteral("Renamed");
    QCOMPARE(directory.change(0, numbered), QString());
    QCOMPARE(directory.toBytes().left(directory.toBytes().indexOf('\n') + 1),
             "0120000006=host:23,FSAT , raw\n"_ba);

    numbered.target.port = 2323;
    QCOMPARE(directory.change(0, numbered), QString());
    QVERIFY2(directory.toBytes().startsWith("0120000006=host:2323,raw,FSAT\n"),
             directory.toBytes().constData());
    QCOMPARE(directory.entries()[0], numbered);

    numbered.unknownOptions.clear();
    QCOMPARE(directory.change(0, numbered), QString());
    QVERIFY2(directory.toBytes().startsWith("0120000006=host:2323,raw\n@name=Renamed\n"),
             directory.toBytes().constData());

    // An option kept as not understood that would read back as another is refused.
    DirectoryEntry odd = directory.entries()[1];
    odd.unknownOptions = {QStringLiteral("fast")};
    QVERIFY(!directory.change(1, odd).isEmpty());
    odd.unknownOptions = {QStringLiteral("a,b")};
    QVERIFY(!directory.change(1, odd).isEmpty());
  }

  // The entry's own refusal texts: none written means the usual ones, an
  // empty line means none at all; the lines stay where edits do not touch them.
  void refusalTexts() {
    const QByteArray file =
        "@address=host\n@wait=login:\n@send=guest\n@refusal=Go away\n@refusal=Wrong\n"
        "@address=other\n@refusal=\n"
        "@address=third\n"_ba;
    Directory directory = *Directory::fromBytes(file, nullptr);
    const QList<DirectoryEntry>& entries = directory.entries();
    QCOMPARE(entries.size(), 3);
    QCOMPARE(entries[0].refusals,
             std::optional<QStringList>({QStringLiteral("Go away"), QStringLiteral("Wrong")}));
    QCOMPARE(entries[0].steps.size(), 1);
    QCOMPARE(refusalTextsOf(entries[1]), QStringList());
    QCOMPARE(entries[2].refusals, std::nullopt);
    QCOMPARE(refusalTextsOf(entries[2]), usualRefusalTexts());

    DirectoryEntry first = entries[0];
    first.name = QStringLiteral("Host");
    QCOMPARE(directory.change(0, first), QString());
    QVERIFY2(directory.toBytes().startsWith("@address=host\n@name=Host\n@refusal=Go away\n@refusal=Wrong\n"
                                            "@wait=login:\n@send=guest\n"),
             directory.toBytes().constData());

    DirectoryEntry third = entries[2];
    third.refusals = QStringList();
    QCOMPARE(directory.change(2, third), QString());
    QVERIFY2(directory.toBytes().endsWith("@address=third\n@refusal=\n"), directory.toBytes().constData());
    third.refusals = QStringList{QStringLiteral("Nope"), QString()};
    QCOMPARE(directory.change(2, third), QString());
    QVERIFY2(directory.toBytes().endsWith("@address=third\n@refusal=Nope\n"),
             directory.toBytes().constData());
    third.refusals.reset();
    QCOMPARE(directory.change(2, third), QString());
    QVERIFY2(directory.toBytes().endsWith("@address=third\n"), directory.toBytes().constData());
    QCOMPARE(Directory::fromBytes(directory.toBytes(), nullptr)->entries(), directory.entries());
  }

  // What follows a line that went by itself: asked unless the entry says
  // "off" or "auto"; a value not understood is kept as written and asks.
  void reconnectChoice() {
    using R = DirectoryEntry::Reconnect;
    const QByteArray file =
        "@address=a\n"
        "@address=b\n@reconnect=off\n"
        "@address=c\n@reconnect= auto\n@name=C\n"
        "@address=d\n@reconnect=ask\n"
        "@address=e\n@reconnect=often\n"_ba;
    Directory directory = *Directory::fromBytes(file, nullptr);
    QList<R> read;
    for (const DirectoryEntry& entry : directory.entries()) read.append(entry.reconnect);
    QCOMPARE(read, (QList<R>{R::Ask, R::Off, R::Automatic, R::Ask, R::Ask}));

    DirectoryEntry c = directory.entries()[2];
    c.name = QStringLiteral("See");
    QCOMPARE(directory.change(2, c), QString());
    QVERIFY2(directory.toBytes().contains("@address=c\n@name=See\n@reconnect= auto\n@address=d"),
             directory.toBytes().constData());
    DirectoryEntry a = directory.entries()[0];
    a.reconnect = R::Automatic;
    QCOMPARE(directory.change(0, a), QString());
    DirectoryEntry b = directory.entries()[1];
    b.reconnect = R::Ask;
    QCOMPARE(directory.change(1, b), QString());
    DirectoryEntry e = directory.entries()[4];
    e.reconnect = R::Off;
    QCOMPARE(directory.change(4, e), QString());
    QVERIFY2(directory.toBytes().startsWith("@address=a\n@reconnect=auto\n@address=b\n@address=c\n"),
             directory.toBytes().constData());
    QVERIFY2(directory.toBytes().endsWith("@address=e\n@reconnect=off\n@reconnect=often\n"),
             directory.toBytes().constData());
    QCOMPARE(Directory::fromBytes(directory.toBytes(), nullptr)->entries(), directory.entries());
  }

  // An edit the file cannot hold is refused with its reason, and changes nothing.
  void refusedEdits_data() {
    QTest::addColumn<bool>("utf8");
    QTest::addColumn<DirectoryEntry>("edit");
    QTest::addColumn<QString>("reason");
    const DirectoryEntry good = entry(QStringLiteral("x"), QString(), "host", 23);
    DirectoryEntry e = good;
    e.name = QStringLiteral("two\nlines");
    QTest::newRow("line break in the name") << true << e << QStringLiteral("名前に制御文字");
    e = good;
    e.number = QStringLiteral("0120;rm");
    QTest::newRow("number with other signs") << true << e << QStringLiteral("番号「0120;rm」");
    e = good;
    e.number = QStringLiteral("--");
    QTest::newRow("number without digits") << true << e << QStringLiteral("番号「--」");
    e = good;
    e.target.host = QStringLiteral("bad host");
    QTest::newRow("host with a blank") << true << e << QStringLiteral("接続先「bad host」");
    e = good;
    e.steps = {
        LoginStep{QStringLiteral("Password:"), QStringLiteral("hunter2"), QStringLiteral("k"), 30'000, {}}};
    QTest::newRow("secret step with a text") << true << e << QStringLiteral("秘密を送る手順");
    e = good;
    e.steps = {LoginStep{QStringLiteral("login:"), QStringLiteral("x"), {}, 0, {}}};
    QTest::newRow("no time to wait") << true << e << QStringLiteral("待つ時間");
    e = good;
    e.name = QStringLiteral("😀");
    QTest::newRow("emoji in code page 932") << false << e << QStringLiteral("シフトJIS");
    QTest::newRow("emoji in UTF-8") << true << e << QString();
  }
  void refusedEdits() {
    QFETCH(bool, utf8);
    QFETCH(DirectoryEntry, edit);
    QFETCH(QString, reason);
    const QByteArray file = (utf8 ? kBom : QByteArray()) + "0120000004=127.0.0.1:23\n";
    Directory directory = *Directory::fromBytes(file, nullptr);
    const QString addAnswer = directory.add(edit);
    Directory changed = *Directory::fromBytes(file, nullptr);
    const QString changeAnswer = changed.change(0, edit);
    if (reason.isEmpty()) {
      QCOMPARE(addAnswer, QString());
      QCOMPARE(changeAnswer, QString());
      return;
    }
    QVERIFY2(addAnswer.contains(reason), qPrintable(addAnswer));
    QCOMPARE(changeAnswer, addAnswer);
    QCOMPARE(directory.toBytes(), file);
    QCOMPARE(changed.toBytes(), file);
  }

  // A file that cannot be read whole or decoded is reported and never written
  // over; a failed save leaves the old file and says why.
  void unreadableFilesAreLeftAlone_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("reason");
    QTest::newRow("larger than 1 MB")
        << "0120000004=127.0.0.1:23\n" + QByteArray(1024 * 1024, ';') << QStringLiteral("1 MB");
    QTest::newRow("stray byte in code page 932")
        << QByteArray("; \x83\n0120000004=127.0.0.1:23\n") << QStringLiteral("シフトJIS");
    QTest::newRow("bad UTF-8 after a BOM") << kBom + "; \xC3\x28\n0120000004=127.0.0.1:23\n"
                                           << QStringLiteral("UTF-8");
  }
  void unreadableFilesAreLeftAlone() {
    QFETCH(QByteArray, file);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("phonebook.ini"));
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly) && out.write(file) == file.size());
    out.close();
    QString problem;
    QVERIFY(!Directory::read(path, &problem));
    QVERIFY2(problem.contains(path) && problem.contains(reason), qPrintable(problem));
  }

  void saves() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("phonebook.ini"));
    QString problem;
    std::optional<Directory> directory = Directory::read(path, &problem);
    QVERIFY(directory && problem.isEmpty());
    QCOMPARE(directory->add(entry(QStringLiteral("ホスト"), QStringLiteral("0120000004"), "127.0.0.1", 23)),
             QString());
    QCOMPARE(directory->save(path), QString());
    QFile in(path);
    QVERIFY(in.open(QIODevice::ReadOnly));
    QCOMPARE(in.readAll(), kBom + "0120000004=127.0.0.1\n@name=ホスト\n");
    QCOMPARE(Directory::read(path, nullptr)->entries(), directory->entries());

    // A write that fails half way, as on a full disk, leaves the old file and says why.
    const QByteArray saved = directory->toBytes();
    QCOMPARE(directory->add(entry(QString(200, u'x'), QString(), "host", 23)), QString());
    QString why;
    {
      const FileSizeLimit limit(saved.size() + 16);
      why = directory->save(path);
    }
    QVERIFY2(why.contains(path) && why.contains(QStringLiteral("元のファイルはそのまま")), qPrintable(why));
    QFile again(path);
    QVERIFY(again.open(QIODevice::ReadOnly));
    QCOMPARE(again.readAll(), saved);
  }
};

QUORRIN_TEST(TestDirectory);
#include "tst_directory.moc"
