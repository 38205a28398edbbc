#pragma once

#include <QColor>
#include <QFont>
#include <QSize>
#include <QStringList>
#include <QWidget>

// The terminal's screen. For now it keeps the text as plain lines; the
// emulation's cell screen takes their place later.
class TerminalView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMargin = 2;

  explicit TerminalView(QWidget* parent = nullptr);

  void setColours(const QColor& text, const QColor& back);
  void setTerminalFont(const QString& face, double points);
  void setGrid(int rows, int columns);
  void setFitToGrid(bool on);

  // Host output: CR, LF and CR LF each end a line.
  void appendText(const QString& text);
  void clear();
  const QStringList& lines() const { return lines_; }

  // The grid's cell in whole pixels, so columns never drift with the font's own advances.
  QSize cellSize() const;
  QSize sizeHint() const override;

 Q_SIGNALS:
  // Button 1 left, 2 right, 4 middle; shift state 1 shift, 2 ctrl, 4 alt; position in pixels.
  void mousePressed(int button, int shift, int x, int y);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QSize gridPixels() const;
  void applySize();

  static constexpr qsizetype kKeptLines = 2000;

  QColor text_;
  QColor back_;
  int rows_ = 25;
  int columns_ = 80;
  bool fitToGrid_ = false;
  QStringList lines_{QString()};
  bool afterCr_ = false;
};
