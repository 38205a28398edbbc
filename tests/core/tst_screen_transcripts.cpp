#include "common/screen_transcript.h"
#include "common/test_registry.h"
#include "core/emulation/terminal.h"
#include "core/text_decoder.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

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
  QStringList inputs;
  for (const QString& folder : {QString(), QStringLiteral("vttest/")})
    for (const QString& name :
         QDir(dir.filePath(folder)).entryList({QStringLiteral("*.bytes")}, QDir::Files, QDir::Name))
      inputs << folder + name;
  QVERIFY(inputs.size() >= 13);
  for (const QString& name : inputs) {
    const QString base = name.chopped(6);
    QTest::newRow(base.toUtf8().constData()) << dir.filePath(base);
  }
}

// The component's way: bytes through the call's decoder, text through the
// emulation; each screen the transcript expects on the way, and its last.
void TestScreenTranscripts::screens() {
  QFETCH(QString, base);
  const transcript::Bytes t = transcript::parseBytes(readUtf8(base + QStringLiteral(".bytes")));
  QVERIFY2(t.error.isEmpty(), qPrintable(t.error));

  Terminal terminal(t.rows, t.columns);
  terminal.setProfile(t.profile);
  terminal.setCallText(t.callText);
  const std::unique_ptr<TextDecoder> decoder = makeTextDecoder(t.callText.encoding);
  QByteArray replies;
  std::optional<QString> title;
  int screens = 0;
  auto check = [&](const QString& path) {
    const transcript::Expected expected = transcript::parseScreen(readUtf8(path));
    QVERIFY2(expected.error.isEmpty(), qPrintable(expected.error));
    const QString faults = transcript::compare(expected, terminal, replies, title);
    QVERIFY2(faults.isEmpty(), qPrintable(QFileInfo(path).fileName() + QStringLiteral(":\n") + faults));
    replies.clear();
    ++screens;
  };
  const QString folder = QFileInfo(base).path();
  for (const transcript::Read& read : t.reads) {
    terminal.feed(decoder->decode(read.bytes));
    replies += terminal.takeReplies();
    if (const std::optional<QString> now = terminal.takeTitle()) title = now;
    if (!read.expect.isEmpty()) check(folder + u'/' + read.expect + QStringLiteral(".screen"));
    if (QTest::currentTestFailed()) return;
  }
  if (QFile::exists(base + QStringLiteral(".screen"))) check(base + QStringLiteral(".screen"));
  QVERIFY2(screens > 0, "the transcript expects no screen");
}

QUORRIN_TEST(TestScreenTranscripts);
#include "tst_screen_transcripts.moc"
