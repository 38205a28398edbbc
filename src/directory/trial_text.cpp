/*
 * Puts the results of a login trial into words: the summary, and for each step its outcome, what
 * it sent and the host's text around it. The host's text passes through shownHostText(), which
 * drops escape sequences by way of escapeEnd(), before it is cut to length. trialSummary() names
 * the log and leaves the verdict to ending(), which borrows the failing step's words from
 * trialOutcomeText(). The functions keep no state.
 */
#include "directory/trial_text.h"

#include <QFileInfo>

namespace {

// A found text keeps this little on each side, so it stays in sight in the pane's column;
// what the host showed last keeps more.
constexpr qsizetype kShownContext = 24;
constexpr qsizetype kShownLast = 60;
const QString kLineEnd = QStringLiteral("⏎");
const QString kCut = QStringLiteral("…");

// C0 controls, DEL and the C1 range 0x80 to 0x9F; 0xA0 and above are shown.
bool isControl(char16_t c) { return c < 0x20 || (c >= 0x7f && c < 0xa0); }

// How far an escape sequence starting at `at` (the ESC) runs: a CSI to its
// final byte, a string (OSC, DCS, SOS, PM, APC) to its terminator, any other
// to its final byte after its intermediates.
qsizetype escapeEnd(const QString& text, qsizetype at) {
  qsizetype i = at + 1;
  // An ESC that ends the text runs to the text's end.
  if (i >= text.size()) return i;
  const char16_t kind = text.at(i).unicode();
  if (kind == u'[') {
    for (++i; i < text.size(); ++i) {
      const char16_t c = text.at(i).unicode();
      // For ESC [ 3 1 m at 0 the final byte "m" is at 4, so 5 is returned, the first position
      // after the sequence.
      if (c >= 0x40 && c <= 0x7e) return i + 1;
    }
    return i;
  }
  if (kind == u']' || kind == u'P' || kind == u'X' || kind == u'^' || kind == u'_') {
    for (++i; i < text.size(); ++i) {
      const char16_t c = text.at(i).unicode();
      if (c == 0x07) return i + 1;
      // An ESC ends the string together with the character after it (ESC \); the bound keeps the
      // result inside the text when that ESC is the last character.
      if (c == 0x1b) return std::min(i + 2, text.size());
    }
    return i;
  }
  while (i < text.size() && text.at(i).unicode() >= 0x20 && text.at(i).unicode() <= 0x2f) ++i;
  // ESC ( B at 0: "(" is an intermediate, "B" at 2 is the final byte, and 3 is returned. The bound
  // covers a sequence cut off before its final byte.
  return std::min(i + 1, text.size());
}

QString addressOf(const DirectoryEntry& entry) {
  const QString address = entry.target.host.isEmpty() ? QString() : formatAddress(entry.target);
  if (entry.number.isEmpty()) return address;
  if (address.isEmpty()) return entry.number;
  return QStringLiteral("%1 か %2").arg(entry.number, address);
}

QString ending(const Trial& trial, const DirectoryEntry& entry) {
  // Comes before the verdicts, as a log read only in part gives results only for that part.
  if (!trial.problem.isEmpty())
    return QStringLiteral("通信ログを最後まで読めませんでした（%1）。読めたところまでの結果です。")
        .arg(trial.problem);
  if (entry.steps.isEmpty()) return QStringLiteral("この接続先にはログインの手順がありません。");
  if (trial.loggedIn) return QStringLiteral("すべての手順が合い、ログインできます。");
  // The first step that waits or fails decides the sentence; if none does, the result is empty and
  // the summary ends without a verdict.
  for (qsizetype i = 0; i < trial.steps.size(); ++i) {
    const TrialStep& step = trial.steps.at(i);
    const QString where = QStringLiteral("手順 %1/%2").arg(i + 1).arg(trial.steps.size());
    if (step.outcome == TrialStep::Outcome::Waits)
      return QStringLiteral("%1 で「%2」を待ったままになります。").arg(where, entry.steps.at(i).waitFor);
    if (step.outcome == TrialStep::Outcome::Fails)
      return QStringLiteral("%1 で止まります: %2。").arg(where, trialOutcomeText(step));
  }
  return QString();
}

}  // namespace

QString shownHostText(const QString& text) {
  QString shown;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text.at(i).unicode();
    if (c == 0x1b) {
      // One less than the end, because the loop's own increment follows.
      i = escapeEnd(text, i) - 1;
    } else if (c == u'\r' || c == u'\n') {
      // CR LF counts as one line end; a lone CR or LF gets a mark of its own.
      if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') ++i;
      shown += kLineEnd;
    } else if (c == u'\t') {
      shown += u' ';
    } else if (!isControl(c)) {
      shown += text.at(i);
    }
  }
  return shown;
}

QString trialSummary(const Trial& trial, const DirectoryEntry& entry) {
  QString summary;
  // An empty file name means no call was found, so the trial has no verdict to add.
  if (trial.found.file.isEmpty()) {
    summary =
        QStringLiteral("通信ログに、%1 にかけてつながった記録がありません。一度かけてから試してください。")
            .arg(addressOf(entry));
  } else {
    summary = QStringLiteral("%1 の、最後に %2 にかけてつながった記録（%3）で試しました。")
                  .arg(QFileInfo(trial.found.file).fileName(), addressOf(entry),
                       QString::fromLatin1(trial.found.call.dial)) +
              ending(trial, entry);
  }
  if (!trial.found.problems.isEmpty())
    summary += QStringLiteral("\n読めなかった通信ログ: ") + trial.found.problems.join(QStringLiteral("、"));
  return summary;
}

QString trialOutcomeText(const TrialStep& step) {
  using Code = LoginFailure::Code;
  switch (step.outcome) {
    case TrialStep::Outcome::NotReached:
      return QStringLiteral("試していません");
    case TrialStep::Outcome::Matched:
      return QStringLiteral("合いました");
    case TrialStep::Outcome::SentAtOnce:
      return QStringLiteral("待たずに送ります");
    case TrialStep::Outcome::Waits:
      // A waiting step must carry its failure, whose detail is worded here as the seconds waited.
      return QStringLiteral("来ません（%1 秒待って止まります）").arg(step.failure->detail);
    case TrialStep::Outcome::Fails:
      break;
  }
  // Only a failing step gets this far, and it must carry a failure as well.
  const LoginFailure& failure = *step.failure;
  switch (failure.code) {
    case Code::FailureText:
      return QStringLiteral("失敗の文字「%1」が来ます").arg(failure.detail);
    case Code::Refused:
      return QStringLiteral("ログイン拒否の文字「%1」が来ます").arg(failure.detail);
    case Code::ModemWord:
      return QStringLiteral("モデムの「%1」が来ます").arg(failure.detail);
    case Code::CarrierLost:
    case Code::Aborted:
    case Code::HungUp:
    case Code::TimedOut:
      break;
  }
  // The codes that break out of the switch share this one wording, the line being cut.
  return QStringLiteral("回線が切れます");
}

QString trialSentText(const TrialStep& step) {
  if (step.outcome != TrialStep::Outcome::Matched && step.outcome != TrialStep::Outcome::SentAtOnce)
    return QString();
  // Tested before the sent text is looked at, so a secret step shows the same dots whatever `sent`
  // holds, even nothing.
  if (step.secret) return kHiddenSend;
  return step.sent.isEmpty() ? QStringLiteral("（改行だけ）") : step.sent;
}

QString trialContextText(const TrialStep& step) {
  if (step.outcome == TrialStep::Outcome::NotReached || step.outcome == TrialStep::Outcome::SentAtOnce)
    return QString();
  QString before = shownHostText(step.before);
  // With nothing found the text before is all there is to show, so it gets 60 characters and not
  // 24.
  const qsizetype room = step.found.isEmpty() ? kShownLast : kShownContext;
  // Cut after cleaning, so removed sequences take up no room, and from the left, so the part next
  // to the match stays: 100 shown characters become "…" and the last 24.
  if (before.size() > room) before = kCut + before.right(room);
  if (step.found.isEmpty())
    return QStringLiteral("最後に来た文字: %1").arg(before.isEmpty() ? QStringLiteral("（なし）") : before);
  QString after = shownHostText(step.after);
  if (after.size() > kShownContext) after = after.left(kShownContext) + kCut;
  return before + u'「' + step.found + u'」' + after;
}
