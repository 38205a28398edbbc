#include "shell/presentation_states.h"

#include "shell/main_controls.h"

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>

namespace {

enum class State { Busy, Offline, Online };
enum class Change : char { Off, On, Keep };

constexpr Change kOff = Change::Off;
constexpr Change kOn = Change::On;
constexpr Change kKeep = Change::Keep;

struct States {
  Change busy, offline, online;

  Change in(State state) const { return state == State::Busy ? busy : state == State::Offline ? offline : online; }
};

struct ButtonRow {
  int index;
  States states;
};

struct Row {
  const char* name;
  States states;
};

// Toolbar buttons after each state; 1 and 4 are separators and never touched.
const ButtonRow kButtons[] = {
    {2, {kOff, kOn, kOff}},  {3, {kOn, kOff, kOn}},  {5, {kOff, kOn, kOn}},   {6, {kOff, kOn, kOn}},
    {7, {kOff, kOff, kOn}},  {8, {kOff, kOff, kOn}}, {9, {kOff, kOff, kOn}},  {10, {kOff, kOn, kOn}},
    {11, {kOff, kOn, kOn}},
};

const Row kMenus[] = {
    {"M_com", {kOff, kOn, kOn}},         {"M_tel", {kOff, kOn, kKeep}},       {"M_close", {kKeep, kOff, kOn}},
    {"M_brk", {kKeep, kOff, kOn}},       {"M_textsend", {kKeep, kOff, kOn}},  {"M_textrec", {kKeep, kOff, kOn}},
    {"M_bplussend", {kKeep, kOff, kOn}}, {"M_NifBye", {kOff, kOff, kOn}},     {"M_service", {kOff, kOff, kOn}},
    {"M_comm", {kOff, kOff, kOn}},       {"m_top", {kOff, kOff, kOn}},        {"M_load", {kOff, kOn, kKeep}},
    {"M_etc", {kOff, kOn, kOn}},         {"m_set", {kOff, kOn, kOff}},        {"m_help", {kOff, kOn, kOn}},
};

struct Icon {
  const char* text;
  int image;
};

const Icon kIcons[] = {
    {"無手順受信", 1}, {"一行コマンド", 2}, {"送金代行", 4}, {"ブレイク送信", 3}, {"ＢＰＬＵＳ送信", 5},
};

void apply(QAction* action, Change change) {
  if (!action || change == Change::Keep) return;
  action->setEnabled(change == Change::On);
  // A disabled menu does not stop the shortcuts of its items; they follow it.
  if (const QMenu* menu = action->menu())
    for (QAction* item : menu->actions())
      if (!item->shortcut().isEmpty()) item->setEnabled(change == Change::On);
}

void show(MainControls& controls, State state) {
  for (const ButtonRow& row : kButtons) apply(controls.toolbar.button(row.index), row.states.in(state));
  for (const Row& row : kMenus) apply(controls.menus[QString::fromUtf8(row.name)], row.states.in(state));

  if (state != State::Busy) {
    for (int i = 1; i <= SidePanel::kTenKeys; ++i) controls.side.tenKey(i)->setEnabled(state == State::Online);
  }

  QListWidget* list = controls.side.ListView1;
  list->clear();
  list->setEnabled(state == State::Online);
  if (state == State::Online) {
    for (const Icon& icon : kIcons)
      new QListWidgetItem(controls.side.ImageList2.at(static_cast<size_t>(icon.image)), QString::fromUtf8(icon.text),
                          list);
  }
}

}  // namespace

QStringList sidePanelCaptions() {
  QStringList captions;
  for (const Icon& icon : kIcons) captions << QString::fromUtf8(icon.text);
  return captions;
}

void ShowDialingState(MainControls& controls) { show(controls, State::Busy); }
void ShowOfflineState(MainControls& controls) { show(controls, State::Offline); }
void ShowOnlineState(MainControls& controls) { show(controls, State::Online); }
