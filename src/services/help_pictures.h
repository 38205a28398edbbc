#pragma once

#include <QtGlobal>

class QTextDocument;

// The manual's pictures are as wide as the windows they show; a pane narrower
// than that would cut them or make the reader scroll sideways. This scales
// each picture of `document` down to `width` pixels, keeping its proportions,
// and back up to the size the page gives it (its width attribute, else its
// own) when the pane has room again.
void fitPictures(QTextDocument& document, qreal width);
