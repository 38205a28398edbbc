#pragma once

#include <QString>

// The program's directory and the folders in it. The folder names are upper
// case everywhere: "UP" (files to upload), "DOWN" (downloads and captures) and
// "LOG" (communication logs and the temporary capture file).
class ProgramHome {
 public:
  explicit ProgramHome(QString dir);

  const QString& dir() const { return dir_; }
  QString settingsFile() const;   // quorrin.ini
  QString phoneBookFile() const;  // phonebook.ini
  QString upFolder() const;
  QString downFolder() const;
  QString logFolder() const;

  // Creates the folders that are missing; existing ones and their files stay
  // untouched. False when one of them could not be made.
  bool ensureFolders() const;

 private:
  QString dir_;
};

// The program's directory when the command line names none. The program keeps
// its files beside itself, so this is the directory that holds the executable;
// an installed program cannot (or, run by root, must not) write there, and then
// each user gets a folder of their own, `perUserDir`. `installedBinDir` is
// where the installation puts executables.
QString defaultProgramDir(const QString& executableDir, const QString& installedBinDir,
                          const QString& perUserDir);
