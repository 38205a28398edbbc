#pragma once

#include "commands/command_list.h"

#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

class Comm;
class Dialogs;
class QDialog;
class QFont;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QWidget;

// The font of the list boxes and text boxes of the list windows.
QFont listFont();

// A push button of a list window, named and placed in twips.
QPushButton* listButton(const QString& name, const QString& caption, const QRect& twips, QWidget* parent);
QListWidget* listBox(const QString& name, const QRect& twips, QWidget* parent);

// The frame captioned "編集" under a window's lists: four buttons in a row,
// then the command box and the comment box with their labels.
struct EditFrame {
  QGroupBox* frame = nullptr;
  QPushButton* add = nullptr;
  QPushButton* remove = nullptr;
  QPushButton* up = nullptr;
  QPushButton* down = nullptr;
  QLabel* commandLabel = nullptr;
  QLineEdit* command = nullptr;
  QLabel* commentLabel = nullptr;
  QLineEdit* comment = nullptr;
};

struct EditFrameLayout {
  QString frameName;
  QRect twips;  // the frame in its window
  // Names of "追加", "削除", "上移動", "下移動".
  std::array<QString, 4> buttonNames;
  bool downBeforeUp = false;  // the row order of the two move buttons
  QString commandName;
  QString commentName;
  QString commandCaption;
  QString commentCaption;
};

EditFrame buildEditFrame(const EditFrameLayout& layout, QWidget* window);

// One list box of a window with its "送信" button: loads and gives back the
// stored forms, runs the editing operations and the send on it, and gives the
// mouse on the list the meaning users of these windows rely on (any button
// empties the command box, the right one copies the selected item's command
// there without selecting anything, a click below the items leaves the
// selection alone, a double click sends).
class CommandListView : public QObject {
  Q_OBJECT

 public:
  CommandListView(CommandListSpec spec, QListWidget* list, QPushButton* send, QLineEdit* commandBox,
                  Comm& comm, Dialogs& dialogs, QDialog& window);

  void load(const QStringList& stored);
  QStringList stored() const;
  // Asked at each send whether the line end goes out; by default it always does.
  void setLineEndSwitch(std::function<bool()> on) { lineEndOn_ = std::move(on); }

  // "追加" takes the texts of the two boxes and empties them when it added.
  void add(QLineEdit* command, QLineEdit* comment);
  void remove();
  void moveUp();
  void moveDown();
  void send();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  CommandList current() const;
  void show(const CommandList& list);
  void apply(QString (*operation)(const CommandListSpec&, CommandList&));
  void refuse(const QString& message);
  void copySelected();
  bool selectFromNothing(int key);

  CommandListSpec spec_;
  QListWidget* list_;
  QPushButton* send_;
  QLineEdit* commandBox_;
  Comm& comm_;
  Dialogs& dialogs_;
  QDialog& window_;
  std::function<bool()> lineEndOn_;
};

// Sends the edit frame's buttons to the list `target` names at the moment of
// the click, and makes "追加" the default button while a text box has the focus.
void bindEditFrame(const EditFrame& frame, std::function<CommandListView*()> target);

// Makes `button` the window's default button whenever one of `watched` takes the focus.
void defaultOnFocus(QPushButton* button, const QList<QWidget*>& watched);
