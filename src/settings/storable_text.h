#pragma once

#include <QString>

// Why a text typed into a settings dialog cannot be kept in the settings file as
// it stands, for the user; empty when it can. The file puts each text between
// double quotes with no escaping, one to a line, in code page 932, so a double
// quote, a line break or a character without Shift_JIS bytes would come back
// as something else (or spoil the whole file) at the next start.
// `what` names the field as the dialog shows it, e.g. "ID".
QString storableTextProblem(const QString& what, const QString& text);
