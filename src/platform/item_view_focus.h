#pragma once

// A screen reader is told the chosen item of a list or a tree when the view
// takes the focus, and the current item whenever the selection changes: Qt
// tells it only when the current item changes, so a reader entering a list
// heard the list and not where it stands, and the first arrow key in a list
// with nothing selected (which selects the item the cursor already stands on)
// said nothing. Installed once for the whole program; every view, those of Qt's
// own file dialog included, is served.
void tellCurrentItems();
