/*
 * Looks for quotes, line breaks and characters outside code page 932, and words the first problem
 * found as a message naming the field.
 */
#include "settings/storable_text.h"

#include "core/cp932.h"

QString storableTextProblem(const QString& what, const QString& text) {
  QString why;
  bool encoded = false;
  // Only the success flag is used.
  encodeCp932(text, &encoded);
  if (text.contains(QLatin1Char('"'))) {
    why = QStringLiteral("「%1」に \"（ダブルクォート）は使えません。");
  } else if (text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'))) {
    why = QStringLiteral("「%1」に改行は使えません。");
  } else if (!encoded) {
    why = QStringLiteral("「%1」にシフトJIS で表せない文字があります。");
  } else {
    return {};
  }
  return why.arg(what) + QStringLiteral("\n設定ファイルに保存できないため、取り除いてください。");
}
