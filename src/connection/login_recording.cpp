#include "connection/login_recording.h"

#include "connection/wait_log.h"
#include "core/emulation/screen_text.h"
#include "core/text_decoder.h"
#include "platform/secret_store.h"
#include "terminal/comm.h"

#include <algorithm>
#include <span>

namespace {

// The screen's rows are few; three of them hold any prompt and the line it sits on.
constexpr int kRowsShown = 3;

// Text as it stands once the backspaces in it have done their work, controls dropped:
// a host echoes a corrected line as "ab\b \bc".
QString edited(const QString& text) {
  QString out;
  for (const QChar c : text) {
    if (c == u'\b' || c == QChar(0x7f)) {
      if (!out.isEmpty()) out.chop(1);
    } else if (c.unicode() >= 0x20) {
      out += c;
    }
  }
  return out;
}

}  // namespace

LoginRecording::LoginRecording(Comm& comm, const QString& secretKeyPrefix, QObject* parent)
    : QObject(parent), comm_(comm), recorder_(secretKeyPrefix, comm.clock().elapsedMs()) {
  connect(&comm_, &Comm::userTyped, this, &LoginRecording::typed);
  connect(&comm_, &Comm::textTaken, this, [this](const QString& text) {
    if (inLine_) since_ += text;
  });
}

void LoginRecording::typed(const QByteArray& bytes) {
  if (finished_) return;
  for (const QChar c : makeTextDecoder(comm_.callText().encoding)->decode(bytes)) {
    const bool cr = c == u'\r';
    if (cr || (c == u'\n' && !afterCr_)) {
      lineEnded();
    } else if (c == u'\b' || c == QChar(0x7f)) {
      if (!line_.isEmpty()) line_.chop(1);
    } else if (c.unicode() >= 0x20) {
      if (!inLine_) since_.clear();
      inLine_ = true;
      line_ += c;
    }
    afterCr_ = cr;
  }
}

void LoginRecording::lineEnded() {
  const QString echo = edited(since_);
  const bool echoed = line_.isEmpty() || echo.contains(line_) || echo.contains(QString(line_.size(), u'*'));
  recorder_.lineSent(shownText(), line_, echoed, comm_.clock().elapsedMs());
  qCDebug(lcWait) << "login recording: step" << recorder_.steps().size() << "written down";
  line_.clear();
  since_.clear();
  inLine_ = false;
}

// The screen up to the cursor, over the cursor's row and the rows just above it.
QString LoginRecording::shownText() const {
  const Terminal& terminal = comm_.terminal();
  const Screen& screen = terminal.screen();
  const int cursorRow = std::clamp(terminal.state().cursorRow(), 0, screen.rows() - 1);
  QStringList rows;
  for (int r = std::max(0, cursorRow - kRowsShown + 1); r < cursorRow; ++r) rows << rowText(screen, r);
  const std::span<const Cell> cells(screen.row(cursorRow), static_cast<std::size_t>(screen.columns()));
  rows << cellsText(cells, 0, std::clamp(terminal.state().cursorColumn(), 0, screen.columns()));
  return rows.join(u'\n');
}

LoginRecording::Recorded LoginRecording::finish(SecretStore& store) {
  finished_ = true;
  Recorded recorded{recorder_.steps(), {}};
  const bool storeUp = store.available();
  for (const LoginStep& step : recorded.steps) {
    if (!step.isSecret()) continue;
    const QString& secret = recorder_.secrets().value(step.secretKey);
    if (!storeUp || !store.write(step.secretKey, secret)) recorded.notKept << step.secretKey;
  }
  qCDebug(lcWait) << "login recorded:" << recorded.steps.size() << "steps," << recorded.notKept.size()
                  << "secrets not kept";
  return recorded;
}
