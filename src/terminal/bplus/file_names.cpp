#include "terminal/bplus/file_names.h"

namespace bplus {

std::optional<QString> downloadFileName(const QString& offered) {
  const qsizetype cut =
      std::max(offered.lastIndexOf(QLatin1Char('/')), offered.lastIndexOf(QLatin1Char('\\')));
  const QString name = offered.mid(cut + 1);
  if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral("..")) return std::nullopt;
  for (const QChar c : name) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) return std::nullopt;
  }
  return name;
}

QString partialFileName(const QString& name) { return name + QStringLiteral(".part"); }

}  // namespace bplus
