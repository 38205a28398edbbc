#pragma once

#include "core/emulation/cell.h"
#include "core/emulation/vt_parser.h"

// The pen after a Select Graphic Rendition (SGR). The service's terminal
// knows bold, underline, reverse, concealed and the 16 colours of its text
// palette, as a host of its era sends them. A host's xterm-class terminal
// adds faint, italic, blink, strike-through and the underline's styles, and
// takes its colours from xterm's 256-colour table or as given (38;2 / 48;2),
// in the semicolon forms and the colon forms with sub-parameters.
void applyGraphicRendition(Pen& pen, const VtSequence& sequence, bool xterm);
