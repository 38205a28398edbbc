#include "common/test_registry.h"
#include "core/cp932.h"
#include "core/emulation/screen_text.h"
#include "core/emulation/terminal.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

// A transcript's bytes as the host sends them, cut into reads (see tests/data/terminal/README.md).
struct Transcript {
  int rows = 24;
  int columns = 80;
  QList<QByteArray> reads{QByteArray()};
  QString error;
};

Transcript parseBytes(const QString& content) {
  Transcript t;
  for (const QString& line : content.split(u'\n')) {
    if (line.startsWith(u'#')) continue;
    if (line.startsWith(QStringLiteral("@size "))) {
      const QStringList size = line.mid(6).split(u'x');
      t.rows = size.value(0).toInt();
      t.columns = size.value(1).toInt();
      continue;
    }
    QString literal;
    auto flush = [&] {
      bool ok = true;
      t.reads.last() += encodeCp932(literal, &ok);
      if (!ok) t.error = QStringLiteral("not in code page 932: ") + literal;
      literal.clear();
    };
    for (qsizetype i = 0; i < line.size(); ++i) {
      if (line.at(i) != u'\\' || i + 1 == line.size()) {
        literal += line.at(i);
        continue;
      }
      const QChar e = line.at(++i);
      flush();
      if (e == u'x') {
        t.reads.last() += static_cast<char>(line.mid(i + 1, 2).toInt(nullptr, 16));
        i += 2;
      } else if (e == u'|') {
        t.reads.append(QByteArray());
      } else {
        const QString from = QStringLiteral("ernt\\");
        const char to[] = "\x1b\r\n\t\\";
        const qsizetype k = from.indexOf(e);
        if (k < 0) t.error = QStringLiteral("unknown escape \\") + e;
        t.reads.last() += to[k < 0 ? 4 : k];
      }
    }
    flush();
  }
  return t;
}

QString readUtf8(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

}  // namespace

class TestScreenTranscripts : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void screens_data();
  void screens();
};

void TestScreenTranscripts::screens_data() {
  QTest::addColumn<QString>("base");
  const QDir dir(QStringLiteral(QUORRIN_TEST_DATA "/terminal"));
  const QStringList inputs = dir.entryList({QStringLiteral("*.bytes")}, QDir::Files, QDir::Name);
  QVERIFY(inputs.size() >= 6);
  for (const QString& name : inputs) {
    const QString base = name.chopped(6);
    QTest::newRow(base.toUtf8().constData()) << dir.filePath(base);
  }
}

void TestScreenTranscripts::screens() {
  QFETCH(QString, base);
  const Transcript transcript = parseBytes(readUtf8(base + QStringLiteral(".bytes")));
  QVERIFY2(transcript.error.isEmpty(), qPrintable(transcript.error));

  // The component's way: bytes through the decoder, text through the emulation.
  Terminal terminal(transcript.rows, transcript.columns);
  Cp932Decoder decoder;
  for (const QByteArray& read : transcript.reads) terminal.feed(decoder.decode(read));

  QStringList expected = readUtf8(base + QStringLiteral(".screen")).split(u'\n');
  if (expected.last().isEmpty()) expected.removeLast();
  if (expected.value(0).startsWith(QStringLiteral("@cursor "))) {
    const QStringList at = expected.takeFirst().mid(8).split(u',');
    const QString cursor = QStringLiteral("%1,%2")
                               .arg(terminal.state().cursorRow() + 1)
                               .arg(terminal.state().cursorColumn() + 1);
    QCOMPARE(cursor, at.join(u','));
  }
  QVERIFY(expected.size() <= transcript.rows);
  while (expected.size() < transcript.rows) expected.append(QString());
  QStringList shown;
  for (int row = 0; row < transcript.rows; ++row) shown.append(rowText(terminal.screen(), row));
  QCOMPARE(shown, expected);
}

QUORRIN_TEST(TestScreenTranscripts);
#include "tst_screen_transcripts.moc"
