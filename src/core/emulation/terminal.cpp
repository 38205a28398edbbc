#include "core/emulation/terminal.h"

Terminal::Terminal(int rows, int columns, int historyLimit)
    : screen_(rows, columns, historyLimit), state_(screen_), parser_(state_) {}
