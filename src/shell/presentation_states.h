#pragma once

#include <QStringList>

struct MainControls;

// The presentations of the main window. They keep no state of their own:
// the controls are the state.
void ShowDialingState(MainControls& controls);
void ShowOfflineState(MainControls& controls);
void ShowOnlineState(MainControls& controls);
// A call the program did not dial (ATDT typed in the terminal, a modem that
// answered): hang-up, break, text transfers and B Plus work as logged in;
// dialing and the service's own commands stay off.
void ShowConnectedState(MainControls& controls);

// The captions of the side panel's icons while logged in.
QStringList sidePanelCaptions();
