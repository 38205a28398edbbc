#pragma once

#include <QPointer>
#include <QString>

class HelpWindow;

// Shows the program's manual; the main window asks for exactly two things.
class HelpViewer {
 public:
  virtual ~HelpViewer() = default;

  // Opens the manual at its keyword search, no keyword given. False when the
  // manual could not be shown.
  virtual bool show(const QString& manualPath) = 0;
  // The program ends: the help goes with it. Nothing happens when it is not open.
  virtual void close() = 0;
};

// The manual in the program's own help window: one window at a time, raised
// when asked for again.
class HelpWindowViewer final : public HelpViewer {
 public:
  HelpWindowViewer() = default;
  HelpWindowViewer(const HelpWindowViewer&) = delete;
  HelpWindowViewer& operator=(const HelpWindowViewer&) = delete;
  ~HelpWindowViewer() override;

  bool show(const QString& manualPath) override;
  void close() override;

 private:
  QPointer<HelpWindow> window_;
};
