#include "core/bplus/file_names.h"

namespace bplus {

std::optional<QString> downloadFileName(const QString& offered) {
  const qsizetype cut =
      std::max(offered.lastIndexOf(QLatin1Char('/')), offered.lastIndexOf(QLatin1Char('\\')));
  const QString name = offered.mid(cut + 1);
  if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral("..")) return std::nullopt;
  // C0, DEL and C1: a name that would move the cursor or start an escape in a listing of the folder.
  for (const QChar c : name) {
    const char16_t u = c.unicode();
    if (u < 0x20 || (u >= 0x7F && u <= 0x9F)) return std::nullopt;
  }
  return name;
}

QString partialFileName(const QString& name) { return name + QStringLiteral(".part"); }

}  // namespace bplus
