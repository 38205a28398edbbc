#pragma once

#include <QFrame>
#include <QString>

class QLabel;
class QLineEdit;

// The terminal's find bar (Ctrl+F): a text and the two directions. Enter
// looks further up into the scrollback, Shift+Enter further down, Escape
// closes the bar.
class FindBar : public QFrame {
  Q_OBJECT

 public:
  explicit FindBar(QWidget* parent = nullptr);

  void open();
  void setFound(bool found);

 Q_SIGNALS:
  void findRequested(const QString& text, bool backwards);
  void closed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void request(bool backwards);
  void dismiss();

  QLineEdit* edit_;
  QLabel* status_;
};
