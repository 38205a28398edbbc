#include "terminal/cell_metrics.h"

#include <QFontMetrics>

#include <algorithm>

TerminalCell terminalCell(const QString& face, double points) {
  TerminalCell cell;
  cell.font = QFont(face);
  cell.font.setPointSizeF(points);
  cell.font.setStyleHint(QFont::TypeWriter);
  cell.font.setKerning(false);
  const QFontMetrics metrics(cell.font);
  cell.size = {std::max(1, metrics.horizontalAdvance(QLatin1Char('M'))), std::max(1, metrics.height())};
  cell.ascent = metrics.ascent();
  return cell;
}
