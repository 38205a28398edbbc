#include "platform/desktop.h"

#include <QApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace {

// Graphical text editors a Debian desktop commonly has, tried in order.
const char* const kEditors[] = {"gnome-text-editor", "gedit", "mousepad", "kate", "kwrite",
                                "pluma", "xed", "leafpad", "featherpad"};

// The user's editor command: a program and its own arguments, split as a
// command line is but never handed to a shell.
QStringList configuredEditor(const char* variable) {
  QStringList command = QProcess::splitCommand(qEnvironmentVariable(variable));
  if (command.isEmpty()) return {};
  const QString found = QStandardPaths::findExecutable(command.first());
  if (found.isEmpty()) return {};
  command.first() = found;
  return command;
}

// QUORRIN_EDITOR, then VISUAL, then the first installed of the common editors.
QStringList findEditor() {
  for (const char* variable : {"QUORRIN_EDITOR", "VISUAL"}) {
    const QStringList command = configuredEditor(variable);
    if (!command.isEmpty()) return command;
  }
  for (const char* name : kEditors) {
    const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
    if (!found.isEmpty()) return {found};
  }
  return {};
}

// How the editors that can be told a file's encoding are told it is Shift JIS
// (they would otherwise guess, and often guess wrong on short Japanese text).
QStringList shiftJisOption(const QString& program) {
  const QString name = QFileInfo(program).fileName();
  for (const char* equalsForm : {"gedit", "pluma", "xed", "mousepad"})
    if (name == QString::fromLatin1(equalsForm)) return {QStringLiteral("--encoding=SHIFT_JIS")};
  if (name == QStringLiteral("kate") || name == QStringLiteral("kwrite"))
    return {QStringLiteral("--encoding"), QStringLiteral("Shift-JIS")};
  if (name == QStringLiteral("leafpad")) return {QStringLiteral("--codeset=SHIFT_JIS")};
  return {};
}

bool startEditor(const QString& filePath, bool shiftJis) {
  QStringList command = findEditor();
  if (command.isEmpty()) return false;
  const QString program = command.takeFirst();
  if (shiftJis) command << shiftJisOption(program);
  if (!filePath.isEmpty()) command << filePath;
  return QProcess::startDetached(program, command);
}

}  // namespace

bool SystemDesktop::openTextEditor(const QString& filePath) { return startEditor(filePath, false); }

bool SystemDesktop::openShiftJisText(const QString& filePath) { return startEditor(filePath, true); }

void SystemDesktop::beep() { QApplication::beep(); }
