#pragma once

#include <QString>

// Shows the program's manual. The desktop's viewer serves it until the
// program has a help window of its own.
class HelpViewer {
 public:
  virtual ~HelpViewer() = default;

  // False when the manual could not be shown.
  virtual bool show(const QString& manualPath) = 0;
};

// The viewer the desktop uses for the manual's file type.
class DesktopHelpViewer final : public HelpViewer {
 public:
  bool show(const QString& manualPath) override;
};
