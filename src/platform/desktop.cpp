#include "platform/desktop.h"

#include <QApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace {

// Graphical text editors a Debian desktop commonly has, tried in order; each is
// started directly with the file as its one argument, never through a shell.
const char* const kEditors[] = {"gnome-text-editor", "gedit", "mousepad", "kate", "kwrite",
                                "pluma", "xed", "leafpad", "featherpad"};

QString findEditor() {
  const QString visual = qEnvironmentVariable("VISUAL");
  if (!visual.isEmpty()) {
    const QString found = QStandardPaths::findExecutable(visual);
    if (!found.isEmpty()) return found;
  }
  for (const char* name : kEditors) {
    const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
    if (!found.isEmpty()) return found;
  }
  return {};
}

}  // namespace

bool SystemDesktop::openTextEditor(const QString& filePath) {
  const QString editor = findEditor();
  if (editor.isEmpty()) return false;
  QStringList args;
  if (!filePath.isEmpty()) args << filePath;
  return QProcess::startDetached(editor, args);
}

void SystemDesktop::beep() { QApplication::beep(); }
