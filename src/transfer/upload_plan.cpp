#include "transfer/upload_plan.h"

#include "core/cp932.h"

#include <QIODevice>
#include <QStringDecoder>

#include <algorithm>

namespace {

constexpr char16_t kByteOrderMark = 0xFEFF;

// Decodes one whole line of UTF-8; none when it is not UTF-8. Every byte
// counts: a mark at the start of a line is a character like any other here.
std::optional<QString> utf8Line(const QByteArray& line) {
  QStringDecoder decoder(QStringConverter::Utf8,
                         QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
  QString text = decoder.decode(line);
  if (decoder.hasError()) return std::nullopt;
  return text;
}

QString withoutMark(QString text, bool first) {
  if (first && text.startsWith(QChar(kByteOrderMark))) text.remove(0, 1);
  return text;
}

// The first character code page 932 cannot hold, a pair of surrogates taken whole.
std::optional<QString> firstUnencodable(const QString& text) {
  bool ok = true;
  encodeCp932(text, &ok);
  if (ok) return std::nullopt;
  for (qsizetype i = 0; i < text.size();) {
    const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
    const QString character = text.mid(i, length);
    encodeCp932(character, &ok);
    if (!ok) return character;
    i += length;
  }
  return std::nullopt;
}

bool beyondAscii(const QByteArray& line) {
  return std::any_of(line.cbegin(), line.cend(),
                     [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

}  // namespace

QString UploadPlan::note() const {
  if (form == Form::FromUtf8)
    return lfEnds ? QStringLiteral("UTF-8 をシフトJIS に、改行 LF を CR に変換して送信中")
                  : QStringLiteral("UTF-8 をシフトJIS に変換して送信中");
  return lfEnds ? QStringLiteral("改行 LF を CR に変換して送信中") : QString();
}

QByteArray UploadPlan::lineForHost(const QByteArray& line, bool first) const {
  if (form == Form::AsIs) return line;
  return encodeCp932(withoutMark(utf8Line(line).value_or(QString()), first));
}

// A line end never falls inside a character of either code (no byte of a
// UTF-8 sequence or a code page 932 pair is CR or LF), so each line is judged
// whole. The first character that stops a conversion is kept in case the
// file turns out to need one.
UploadPlan planUpload(QIODevice& file) {
  UploadLines lines(file, UploadLines::kDefaultChunk, LineEnds::Any);
  bool utf8 = true;
  bool cp932 = true;
  bool nonAscii = false;
  std::optional<UploadPlan::Unsendable> unsendable;
  qint64 number = 0;
  while (const std::optional<QByteArray> line = lines.next()) {
    ++number;
    nonAscii = nonAscii || beyondAscii(*line);
    cp932 = cp932 && isCp932(*line);
    if (!utf8) continue;
    const std::optional<QString> text = utf8Line(*line);
    utf8 = text.has_value();
    if (!utf8 || unsendable) continue;
    if (const std::optional<QString> character = firstUnencodable(withoutMark(*text, number == 1)))
      unsendable = UploadPlan::Unsendable{.line = number, .character = *character};
  }

  UploadPlan plan;
  plan.readFailed = lines.failed();
  const bool convert = utf8 && nonAscii && !cp932;
  plan.form = convert ? UploadPlan::Form::FromUtf8 : UploadPlan::Form::AsIs;
  plan.ends = convert || !lines.sawCr() ? LineEnds::Any : LineEnds::Cr;
  plan.lfEnds = plan.ends == LineEnds::Any && lines.sawLf();
  if (convert) plan.unsendable = unsendable;
  return plan;
}
