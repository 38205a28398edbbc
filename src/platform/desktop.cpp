#include "platform/desktop.h"

#include <QApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace {

// Graphical text editors a Debian desktop commonly has, tried in order.
const char* const kEditors[] = {
    "gnome-text-editor", "gedit", "mousepad", "kate", "kwrite", "pluma", "xed", "leafpad", "featherpad"};

// The user's editor command: a program and its own arguments, split as a
// command line is but never handed to a shell.
QStringList configuredEditor() {
  QStringList command = QProcess::splitCommand(qEnvironmentVariable("QUORRIN_EDITOR"));
  if (command.isEmpty()) return {};
  const QString found = QStandardPaths::findExecutable(command.first());
  if (found.isEmpty()) return {};
  command.first() = found;
  return command;
}

// QUORRIN_EDITOR, then the first installed of the common graphical editors,
// then the desktop's own choice for a file. VISUAL is not asked: it usually
// names an editor for a terminal, which started without one shows nothing.
QStringList findEditor(const QString& filePath) {
  if (QStringList command = configuredEditor(); !command.isEmpty()) return command;
  for (const char* name : kEditors) {
    const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
    if (!found.isEmpty()) return {found};
  }
  // xdg-open needs a file to choose the program by; an empty memo has none.
  if (filePath.isEmpty()) return {};
  const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  return opener.isEmpty() ? QStringList{} : QStringList{opener};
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
  QStringList command = findEditor(filePath);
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
