#pragma once

class QWidget;

// Tab into a group of options lands on the one chosen, as on the desktops
// the program's users come from, and the arrow keys choose among them: in
// each group of the window's radio buttons (those of one parent) that has one
// chosen, only that one takes the focus from Tab. Without it a screen reader
// user tabbing into "ＤＴＥ速度" heard "２４００ not selected" while 57600 was
// set.
void tabToChosenOptions(QWidget* window);

// The options of a captioned group box are told to a screen reader with the
// group's name once: Qt makes the box their label besides their surroundings,
// and Orca says it twice. Installed once for the whole program, before any
// window is made.
void nameOptionGroupsOnce();
