#include "sim/text_flood.h"

#include "sim/service_texts.h"

#include <algorithm>

namespace {

// A hundred numbered lines, repeated; a piece may end inside a double-byte
// character, as a piece read from a line does.
const QByteArray& pattern() {
  static const QByteArray text = [] {
    const QByteArray line = service_text::cp932(
        " いろはにほへと　ちりぬるを　わかよたれそ　つねならむ　うゐのおくやま　けふこえて\r\n");
    QByteArray all;
    for (int i = 1; i <= 100; ++i) all += QByteArray::number(i).rightJustified(5, '0') + line;
    return all;
  }();
  return text;
}

}  // namespace

QByteArray TextFlood::next(qsizetype most) {
  const QByteArray& text = pattern();
  QByteArray piece;
  qsizetype want = static_cast<qsizetype>(std::min<qint64>(left_, most));
  left_ -= want;
  while (want > 0) {
    const qsizetype at = static_cast<qsizetype>(offset_ % text.size());
    const qsizetype take = std::min(want, text.size() - at);
    piece += text.mid(at, take);
    offset_ += take;
    want -= take;
  }
  return piece;
}
