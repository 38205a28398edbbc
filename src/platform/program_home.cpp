#include "platform/program_home.h"

#include <QDir>
#include <QFileInfo>

ProgramHome::ProgramHome(QString dir) : dir_(QDir::cleanPath(std::move(dir))) {}

QString ProgramHome::settingsFile() const { return QDir(dir_).filePath(QStringLiteral("quorrin.ini")); }
QString ProgramHome::phoneBookFile() const { return QDir(dir_).filePath(QStringLiteral("phonebook.ini")); }

QString ProgramHome::upFolder() const { return QDir(dir_).filePath(QStringLiteral("UP")); }
QString ProgramHome::downFolder() const { return QDir(dir_).filePath(QStringLiteral("DOWN")); }
QString ProgramHome::logFolder() const { return QDir(dir_).filePath(QStringLiteral("LOG")); }

bool ProgramHome::ensureFolders() const {
  bool ok = true;
  for (const QString& folder : {upFolder(), downFolder(), logFolder()}) ok = QDir().mkpath(folder) && ok;
  return ok;
}

QString defaultProgramDir(const QString& executableDir, const QString& installedBinDir,
                          const QString& perUserDir) {
  const QString dir = QDir::cleanPath(executableDir);
  const bool installed = dir == QDir::cleanPath(installedBinDir) || !QFileInfo(dir).isWritable();
  return installed ? perUserDir : dir;
}
