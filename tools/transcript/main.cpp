// Golden transcripts of the host's terminal (tests/data/terminal/README.md):
//
//   quorrin-transcript capture [--size ROWSxCOLUMNS] [--encoding utf-8] [--quiet MS]
//                      KEYS BASE -- PROGRAM [ARGUMENT...]
//     runs the program on a pseudo-terminal with TERM=xterm-256color and this
//     program's emulation as its terminal (its answers go back to it), and
//     writes what it sent to BASE.bytes and the screens it left to
//     BASE.1.screen, BASE.2.screen...: one each time its output has been quiet
//     for MS milliseconds (1000 unless given), after which the next line of
//     the KEYS file (in the .bytes escapes) is typed; the last after the last
//     line. A screen the same as one before it is not written again. A KEYS
//     line `@while TEXT` has the line after it typed as long as the screen
//     shows TEXT (not at all when it does not).
//   quorrin-transcript render TRANSCRIPT.bytes PICTURE.png [SCREEN]
//     paints what the transcript leaves on the screen (up to the point it
//     expects SCREEN) as the terminal's view paints it, 12 points of ＭＳ
//     ゴシック, text colour 15 on 0.
//   quorrin-transcript raw TRANSCRIPT.bytes [SCREEN]
//     writes the transcript's bytes (up to that point) as they are, for
//     another terminal to show: `xterm -e sh -c 'cat FILE; sleep 600'`.
#include "common/screen_transcript.h"
#include "core/clock.h"
#include "core/emulation/screen_text.h"
#include "core/emulation/terminal.h"
#include "core/text_decoder.h"
#include "platform/fonts.h"
#include "terminal/terminal_view.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStringList>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kMostRepeats = 60;

[[noreturn]] void fail(const QString& why) {
  std::fprintf(stderr, "quorrin-transcript: %s\n", qPrintable(why));
  std::exit(1);
}

QString readUtf8(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) fail(QStringLiteral("cannot read %1").arg(path));
  return QString::fromUtf8(file.readAll());
}

void writeUtf8(const QString& path, const QString& text) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0)
    fail(QStringLiteral("cannot write %1").arg(path));
}

// Bytes as .bytes lines: a new line after each line feed, and a line that
// would start as a comment or a directive escaped.
QString asLines(const QByteArray& bytes) {
  QString text;
  for (QString line : transcript::escape(bytes).split(QStringLiteral("\\n"))) {
    if (line.startsWith(u'#') || line.startsWith(u'@'))
      line = QStringLiteral("\\x%1").arg(line.at(0).unicode(), 2, 16, QLatin1Char('0')) + line.mid(1);
    text += line + QStringLiteral("\\n\n");
  }
  text.chop(3);
  return text + u'\n';
}

// The bytes of one KEYS line.
QByteArray keyBytes(const QString& line) {
  const transcript::Bytes parsed = transcript::parseBytes(line);
  if (!parsed.error.isEmpty()) fail(parsed.error);
  QByteArray bytes;
  for (const transcript::Read& read : parsed.reads) bytes += read.bytes;
  return bytes;
}

int capture(QStringList args) {
  int rows = 24;
  int columns = 80;
  int quietMs = 1000;
  CallText callText{TextEncoding::Utf8, false};
  while (!args.isEmpty() && args.first().startsWith(QStringLiteral("--")) && args.first() != u"--") {
    const QString option = args.takeFirst();
    const QString value = args.isEmpty() ? QString() : args.takeFirst();
    if (option == u"--size") {
      rows = value.section(u'x', 0, 0).toInt();
      columns = value.section(u'x', 1, 1).toInt();
    } else if (option == u"--quiet") {
      quietMs = value.toInt();
    } else if (option == u"--encoding") {
      callText.encoding = textEncodingNamed(value).value_or(TextEncoding::Utf8);
    } else {
      fail(QStringLiteral("unknown option %1").arg(option));
    }
  }
  const qsizetype dashes = args.indexOf(QStringLiteral("--"));
  if (dashes != 2 || args.size() < 4)
    fail(QStringLiteral("usage: capture [options] KEYS BASE -- PROGRAM..."));
  QStringList keys;
  for (const QString& line : readUtf8(args[0]).split(u'\n'))
    if (!line.isEmpty() && !line.startsWith(u'#')) keys << line;
  const QString base = args[1];
  const QString name = QFileInfo(base).fileName();
  const QStringList program = args.mid(3);

  Terminal terminal(rows, columns);
  const TerminalProfile profile{TerminalKind::Xterm, true};
  terminal.setProfile(profile);
  terminal.setCallText(callText);
  const std::unique_ptr<TextDecoder> decoder = makeTextDecoder(callText.encoding);

  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  int master = -1;
  std::vector<QByteArray> argv;
  for (const QString& a : program) argv.push_back(a.toLocal8Bit());
  std::vector<char*> pointers;
  for (QByteArray& a : argv) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  const pid_t child = forkpty(&master, nullptr, nullptr, &size);
  if (child < 0) fail(QStringLiteral("no pseudo-terminal"));
  if (child == 0) {
    setenv("TERM", "xterm-256color", 1);
    execvp(pointers[0], pointers.data());
    _exit(127);
  }

  QString bytesFile = transcript::writeHeader(rows, columns, profile, callText);
  std::optional<QString> title;
  QStringList screens;
  // Takes what the program sends until it is quiet, then the screen it left.
  auto settle = [&] {
    QByteArray sent;
    QByteArray replies;
    for (;;) {
      pollfd fd{master, POLLIN, 0};
      if (poll(&fd, 1, quietMs) <= 0) break;
      char buffer[4096];
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      const QByteArray chunk(buffer, n);
      sent += chunk;
      terminal.feed(decoder->decode(chunk));
      const QByteArray answer = terminal.takeReplies();
      if (!answer.isEmpty() && write(master, answer.constData(), static_cast<size_t>(answer.size())) < 0)
        fail(QStringLiteral("the program took no answer"));
      replies += answer;
      if (const std::optional<QString> now = terminal.takeTitle()) title = now;
    }
    // A screen seen before (a menu drawn again) is expected once.
    const QString screen = transcript::writeScreen(terminal, replies, title);
    bytesFile += asLines(sent);
    if (!screens.contains(screen)) {
      screens << screen;
      const QString screenName = QStringLiteral("%1.%2").arg(name).arg(screens.size());
      bytesFile += QStringLiteral("@expect ") + screenName + u'\n';
      writeUtf8(QFileInfo(base).path() + u'/' + screenName + QStringLiteral(".screen"), screen);
    }
  };
  auto shows = [&](const QString& text) {
    for (int r = 0; r < terminal.screen().rows(); ++r)
      if (rowText(terminal.screen(), r).contains(text)) return true;
    return false;
  };
  auto type = [&](const QByteArray& bytes) {
    if (write(master, bytes.constData(), static_cast<size_t>(bytes.size())) < 0)
      fail(QStringLiteral("the program took no keys"));
    settle();
  };
  settle();
  QString shown;
  for (const QString& line : keys) {
    if (line.startsWith(QStringLiteral("@while "))) {
      shown = line.mid(7);
      continue;
    }
    const QByteArray bytes = keyBytes(line);
    int n = 0;
    do {
      if (!shown.isEmpty() && !shows(shown)) break;
      type(bytes);
    } while (!shown.isEmpty() && ++n < kMostRepeats);
    if (!shown.isEmpty() && shows(shown)) fail(QStringLiteral("the screen keeps showing \"%1\"").arg(shown));
    shown.clear();
  }
  writeUtf8(base + QStringLiteral(".bytes"), bytesFile);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(master);
  return 0;
}

// The reads of a transcript up to the one that expects `screen` (all when empty).
transcript::Bytes readsUpTo(const QString& path, const QString& screen) {
  transcript::Bytes t = transcript::parseBytes(readUtf8(path));
  if (!t.error.isEmpty()) fail(t.error);
  if (screen.isEmpty()) return t;
  for (qsizetype i = 0; i < t.reads.size(); ++i) {
    if (t.reads[i].expect == screen) {
      t.reads = t.reads.mid(0, i + 1);
      return t;
    }
  }
  fail(QStringLiteral("%1 expects no screen %2").arg(path, screen));
}

int render(const QStringList& args) {
  if (args.size() < 2) fail(QStringLiteral("usage: render TRANSCRIPT.bytes PICTURE.png [SCREEN]"));
  const transcript::Bytes t = readsUpTo(args[0], args.value(2));
  installFontSubstitutions();
  SystemClock clock;
  Terminal terminal(t.rows, t.columns);
  terminal.setProfile(t.profile);
  terminal.setCallText(t.callText);
  TerminalView view(terminal, clock);
  view.setTerminalFont(QStringLiteral("ＭＳ ゴシック"), 12);
  view.setColours(15, 0);
  view.setFitToGrid(true);
  view.show();
  view.setFocus();
  const std::unique_ptr<TextDecoder> decoder = makeTextDecoder(t.callText.encoding);
  for (const transcript::Read& read : t.reads) terminal.feed(decoder->decode(read.bytes));
  view.gridChanged();
  QImage picture = view.grab().toImage();
  picture = picture.copy(0, 0, picture.width() - view.scrollBarWidth(), picture.height());
  if (!picture.save(args[1])) fail(QStringLiteral("cannot write %1").arg(args[1]));
  return 0;
}

int raw(const QStringList& args) {
  if (args.isEmpty()) fail(QStringLiteral("usage: raw TRANSCRIPT.bytes [SCREEN]"));
  const transcript::Bytes t = readsUpTo(args[0], args.value(1));
  for (const transcript::Read& read : t.reads)
    std::fwrite(read.bytes.constData(), 1, read.bytes.size(), stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  const QString command = args.isEmpty() ? QString() : args.takeFirst();
  if (command == u"capture") return capture(args);
  if (command == u"render") return render(args);
  if (command == u"raw") return raw(args);
  fail(QStringLiteral("capture, render or raw"));
}
