#include "commands/command_list.h"

#include "settings/storable_text.h"

namespace {

const QString kCommentOpen = QStringLiteral(" ( ");
const QString kCommentClose = QStringLiteral(" ) ");

bool hasSelection(const CommandList& list) { return list.selected >= 0 && list.selected < list.items.size(); }

}  // namespace

QString itemText(const CommandListSpec& spec, const QString& command, const QString& comment) {
  if (comment.isEmpty()) return spec.prefix + command;
  return spec.prefix + command + kCommentOpen + comment + kCommentClose;
}

QString commandPart(const QString& item) {
  const qsizetype open = item.indexOf(kCommentOpen);
  return open < 0 ? item : item.left(open);
}

QString copyPart(const CommandListSpec& spec, const QString& item) {
  return commandPart(item).mid(spec.prefix.size());
}

QString storedForm(const CommandListSpec& spec, const QString& item) {
  const QString stored = item.mid(spec.prefix.size());
  return spec.storedLimit ? stored.left(*spec.storedLimit) : stored;
}

QStringList storedForms(const CommandListSpec& spec, const QStringList& items) {
  QStringList stored;
  stored.reserve(items.size());
  for (const QString& item : items) stored << storedForm(spec, item);
  return stored;
}

QStringList displayForms(const CommandListSpec& spec, const QStringList& stored) {
  QStringList items;
  items.reserve(stored.size());
  for (const QString& text : stored) items << spec.prefix + text;
  return items;
}

QString addItem(const CommandListSpec& spec, CommandList& list, const QString& command,
                const QString& comment) {
  if (command.isEmpty()) return spec.missingCommand;
  if (list.items.size() >= kCommandListCapacity)
    return QStringLiteral("登録できるのは %1 件までです。\n不要なものを削除してから追加してください。")
        .arg(kCommandListCapacity);
  // Each text is checked on its own so the message can name the box to mend.
  if (QString why = storableTextProblem(spec.commandName, command); !why.isEmpty()) return why;
  if (QString why = storableTextProblem(spec.commentName, comment); !why.isEmpty()) return why;
  list.items.prepend(itemText(spec, command, comment));
  if (hasSelection(list)) ++list.selected;
  return {};
}

QString deleteItem(const CommandListSpec& spec, CommandList& list) {
  if (!hasSelection(list)) return spec.missingSelection;
  list.items.removeAt(list.selected);
  list.selected = -1;
  return {};
}

QString moveUp(const CommandListSpec& spec, CommandList& list) {
  if (!hasSelection(list)) return spec.missingSelection;
  if (list.selected == 0) return {};
  list.items.swapItemsAt(list.selected, list.selected - 1);
  --list.selected;
  return {};
}

QString moveDown(const CommandListSpec& spec, CommandList& list) {
  if (!hasSelection(list)) return spec.missingSelection;
  if (list.selected == list.items.size() - 1) return {};
  list.items.swapItemsAt(list.selected, list.selected + 1);
  ++list.selected;
  return {};
}

Sending takeForSending(const CommandListSpec& spec, CommandList& list, bool withLineEnd) {
  if (!hasSelection(list)) return {spec.missingToSend, {}};
  Sending sending{{}, commandPart(list.items.at(list.selected))};
  if (withLineEnd) sending.text += spec.lineEnd;
  list.selected = -1;
  return sending;
}
