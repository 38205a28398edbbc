#pragma once

#include "login/directory.h"
#include "login/login_trial.h"

#include <QString>

// What a step that sends a secret shows in place of its line.
inline const QString kHiddenSend = QStringLiteral("●●●");

// The words of a login tried against a recorded call, as the entry dialog shows them.

// What was tried against what, and how the login would end: "F250612.log の、
// 最後に … にかけてつながった記録（ATDT…）で試しました。すべての手順が合い、ログインできます。";
// or what was looked for and not found. The logs that could not be read are named after it.
QString trialSummary(const Trial& trial, const DirectoryEntry& entry);

// A step's result ("合いました", "来ません（30 秒待って止まります）", "ログイン拒否の文字「…」が来ます"...).
QString trialOutcomeText(const TrialStep& step);
// What the step sent: its line, ●●● for a secret, nothing when it sent none.
QString trialSentText(const TrialStep& step);
// Where the step matched or failed, "…caller 1.⏎「login:」 guest⏎", or what the host showed last.
QString trialContextText(const TrialStep& step);

// The host's text as one line for the eye and the ear: escape sequences and
// other controls left out, each line end shown as ⏎.
QString shownHostText(const QString& text);
