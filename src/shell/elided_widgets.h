#pragma once

#include <QLabel>
#include <QProgressBar>
#include <QString>

// The status bar's texts vary in length, and a text must never make the main
// window wider than its screen: these widgets ask for the room their whole
// text takes, take less when the bar has less, and then show the text cut
// with an ellipsis, the whole of it in their tooltip.

class ElidedLabel : public QLabel {
  Q_OBJECT

 public:
  explicit ElidedLabel(QWidget* parent = nullptr);

  void setFullText(const QString& text);
  const QString& fullText() const { return fullText_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void showFitting();
  int chrome() const;

  QString fullText_;
};

// A progress bar whose text is the caller's own (no %p placeholders).
class ActivityBar : public QProgressBar {
  Q_OBJECT

 public:
  explicit ActivityBar(QWidget* parent = nullptr);

  void setFullText(const QString& text);
  const QString& fullText() const { return fullText_; }
  // What the bar shows: the text, cut to the bar's width.
  QString text() const override;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  QString fullText_;
  // The widest text of the activity shown now: the bar asks for that room and
  // does not shrink as a count's digits change.
  int widest_ = 0;
};
