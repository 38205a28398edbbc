#pragma once

#include <QString>

// The clipboard's text as the host reads typed lines: every line end, LF
// alone as this desktop writes it, CR LF or a lone CR, becomes one CR (the
// Enter key). Nothing else changes and nothing is added at the end.
QString clipboardLinesForHost(const QString& text);
