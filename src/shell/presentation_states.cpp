#include "shell/presentation_states.h"

#include "shell/main_controls.h"

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>

namespace {

enum class State { Busy, Offline, Online, Connected };
enum class Change : char { Off, On, Keep };

constexpr Change kOff = Change::Off;
constexpr Change kOn = Change::On;
constexpr Change kKeep = Change::Keep;

struct States {
  Change busy, offline, online, connected;

  Change in(State state) const {
    switch (state) {
      case State::Busy:
        return busy;
      case State::Offline:
        return offline;
      case State::Online:
        return online;
      case State::Connected:
        return connected;
    }
    return Change::Keep;
  }
};

struct ButtonRow {
  int index;
  States states;
};

struct Row {
  const char* name;
  States states;
};

// Toolbar buttons after each state (busy, offline, online, connected); 1 and
// 4 are separators and never touched. Connected without a login, the line
// works as it does logged in, but the service's own commands stay off and
// dialing stays refused.
const ButtonRow kButtons[] = {
    {2, {kOff, kOn, kOff, kOff}}, {3, {kOn, kOff, kOn, kOn}},   {5, {kOff, kOn, kOn, kOn}},
    {6, {kOff, kOn, kOn, kOn}},   {7, {kOff, kOff, kOn, kOff}}, {8, {kOff, kOff, kOn, kOff}},
    {9, {kOff, kOff, kOn, kOn}},  {10, {kOff, kOn, kOn, kOn}},  {11, {kOff, kOn, kOn, kOn}},
};

const Row kMenus[] = {
    {"M_com", {kOff, kOn, kOn, kOn}},         {"M_tel", {kOff, kOn, kKeep, kOff}},
    {"M_close", {kKeep, kOff, kOn, kOn}},     {"M_brk", {kKeep, kOff, kOn, kOn}},
    {"M_textsend", {kKeep, kOff, kOn, kOn}},  {"M_textrec", {kKeep, kOff, kOn, kOn}},
    {"M_bplussend", {kKeep, kOff, kOn, kOn}}, {"M_NifBye", {kOff, kOff, kOn, kOff}},
    {"M_service", {kOff, kOff, kOn, kOff}},   {"M_comm", {kOff, kOff, kOn, kOff}},
    {"m_top", {kOff, kOff, kOn, kOff}},       {"M_load", {kOff, kOn, kKeep, kOff}},
    {"M_etc", {kOff, kOn, kOn, kOn}},         {"m_set", {kOff, kOn, kOff, kOff}},
    {"m_help", {kOff, kOn, kOn, kOn}},        {"M_xfer", {kKeep, kOff, kOn, kOn}},
};

struct Icon {
  const char* text;
  int image;
  bool service;  // the service's own command: off while connected without a login
};

const Icon kIcons[] = {
    {"無手順受信", 1, false},   {"一行コマンド", 2, false},   {"送金代行", 4, true},
    {"ブレイク送信", 3, false}, {"ＢＰＬＵＳ送信", 5, false},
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

  const bool onLine = state == State::Online || state == State::Connected;
  if (state != State::Busy) {
    for (int i = 1; i <= SidePanel::kTenKeys; ++i) controls.side.tenKey(i)->setEnabled(onLine);
  }

  // Connected, the icons stand where they stand logged in, as a double click
  // acts on the place clicked last: one that may not run is disabled, not left out.
  QListWidget* list = controls.side.ListView1;
  list->clear();
  list->setEnabled(onLine);
  if (onLine) {
    for (const Icon& icon : kIcons) {
      auto* item = new QListWidgetItem(controls.side.ImageList2.at(static_cast<size_t>(icon.image)),
                                       QString::fromUtf8(icon.text), list);
      if (icon.service && state == State::Connected) item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
    }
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
void ShowConnectedState(MainControls& controls) { show(controls, State::Connected); }
