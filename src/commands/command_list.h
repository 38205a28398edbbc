#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The lists the user keeps of things to send to the host (GO commands,
// registered commands, the address book's IDs and addresses) share one item
// format and one set of editing operations; what differs between them is only
// the data below.
struct CommandListSpec {
  enum class AfterSend { Close, Deselect };

  QString prefix;                        // shown in front of every item, part of its command
  std::optional<qsizetype> storedLimit;  // characters kept of an item's stored form
  QString commandName;                   // the command box and comment box, as messages name them
  QString commentName;
  QString missingCommand;    // "追加" with an empty command box
  QString missingSelection;  // "削除", "上移動", "下移動" with nothing selected
  QString missingToSend;     // "送信" or a double click with nothing selected
  QString lineEnd;
  AfterSend afterSend = AfterSend::Deselect;
};

// The settings file has slots for this many items of a list.
inline constexpr qsizetype kCommandListCapacity = 50;

// A list as its window holds it: the items as shown, and the selected row or -1.
struct CommandList {
  QStringList items;
  int selected = -1;
};

QString itemText(const CommandListSpec& spec, const QString& command, const QString& comment);

// The text before the first " ( ", prefix included; the whole item without one.
QString commandPart(const QString& item);
// What the right button copies into the command box: the command part without the prefix.
QString copyPart(const CommandListSpec& spec, const QString& item);

QString storedForm(const CommandListSpec& spec, const QString& item);
QStringList storedForms(const CommandListSpec& spec, const QStringList& items);
QStringList displayForms(const CommandListSpec& spec, const QStringList& stored);

// The editing operations. Each returns the message for the user when it
// refuses, and then leaves the list as it was; an empty text means done.
QString addItem(const CommandListSpec& spec, CommandList& list, const QString& command,
                const QString& comment);
QString deleteItem(const CommandListSpec& spec, CommandList& list);
QString moveUp(const CommandListSpec& spec, CommandList& list);
QString moveDown(const CommandListSpec& spec, CommandList& list);

struct Sending {
  QString message;  // why nothing goes out; empty when `text` is to be sent
  QString text;
};
// The selected item's command part and, when `withLineEnd`, the list's line
// end; a sent item is deselected.
Sending takeForSending(const CommandListSpec& spec, CommandList& list, bool withLineEnd);
