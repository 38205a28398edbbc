#pragma once

#include <QString>

// What the program asks of the desktop around it.
class Desktop {
 public:
  virtual ~Desktop() = default;

  // The system's text editor, on a file or empty; false when it could not start.
  virtual bool openTextEditor(const QString& filePath) = 0;
  // The same for a file in code page 932, told so where the editor can be.
  virtual bool openShiftJisText(const QString& filePath) { return openTextEditor(filePath); }
  virtual void beep() = 0;
};

// The desktop of a running program: the user's editor ($QUORRIN_EDITOR, else
// the first installed of the common graphical editors, else xdg-open for a
// file) and the system beep.
class SystemDesktop final : public Desktop {
 public:
  bool openTextEditor(const QString& filePath) override;
  bool openShiftJisText(const QString& filePath) override;
  void beep() override;
};
