#pragma once

#include <QRect>
#include <QWidget>

class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QTextBrowser;

// The program's own help window: the manual beside an index of its keywords
// with a search box above it. Not modal; the program goes on while it is open.
class HelpWindow : public QWidget {
  Q_OBJECT

 public:
  explicit HelpWindow(QWidget* parent = nullptr);

  // Reads the manual and its keyword index; false when the file cannot be read.
  bool load(const QString& manualPath);
  const QString& manualPath() const { return manualPath_; }

  // The keyword search with no keyword given: an empty search box with the
  // focus, and the whole index.
  void startKeywordSearch();

  // Sizes and places the window inside a screen's available area, frame and
  // title bar included: at its usual size where that fits, centred.
  void fitInto(const QRect& available);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void fitPicturesToPane();
  void filter(const QString& searchText);
  void goToFirstFound();
  void goTo(QListWidgetItem* item);

  QString manualPath_;
  QLineEdit* search_;
  QListWidget* index_;
  QTextBrowser* text_;
};
