#pragma once

#include <QStringList>

struct MainControls;

// The three presentations of the main window. They keep no state of their own:
// the controls are the state.
void ShowDialingState(MainControls& controls);
void ShowOfflineState(MainControls& controls);
void ShowOnlineState(MainControls& controls);

// The captions of the side panel's icons while logged in.
QStringList sidePanelCaptions();
