#include "transfer/upload_plan.h"

#include "core/cp932.h"
#include "core/euc_jp_codec.h"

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

// The first character the encoding cannot hold, a pair of surrogates taken whole.
std::optional<QString> firstUnencodable(const QString& text, TextEncoding target) {
  bool ok = true;
  encodeText(target, text, &ok);
  if (ok) return std::nullopt;
  for (qsizetype i = 0; i < text.size();) {
    const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
    const QString character = text.mid(i, length);
    encodeText(target, character, &ok);
    if (!ok) return character;
    i += length;
  }
  return std::nullopt;
}

bool beyondAscii(const QByteArray& line) {
  return std::any_of(line.cbegin(), line.cend(),
                     [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// A line of EUC-JP, whole: every byte part of a character its table holds.
bool isEucJp(const QByteArray& line) {
  EucJpDecoder decoder;
  return !(decoder.decode(line) + decoder.decode(QByteArrayView("\n").toByteArray())).contains(QChar(0xFFFD));
}

}  // namespace

QString uploadEncodingName(TextEncoding encoding) {
  return encoding == TextEncoding::Cp932 ? QStringLiteral("シフトJIS") : textEncodingName(encoding).toUpper();
}

QString UploadPlan::note() const {
  if (form != Form::AsIs) {
    const QString from =
        uploadEncodingName(form == Form::FromUtf8 ? TextEncoding::Utf8 : TextEncoding::Cp932);
    return (lfEnds ? QStringLiteral("%1 を%2 に、改行 LF を CR に変換して送信中")
                   : QStringLiteral("%1 を%2 に変換して送信中"))
        .arg(from, uploadEncodingName(target));
  }
  return lfEnds ? QStringLiteral("改行 LF を CR に変換して送信中") : QString();
}

QByteArray UploadPlan::lineForHost(const QByteArray& line, bool first) const {
  switch (form) {
    case Form::AsIs:
      break;
    case Form::FromUtf8:
      return encodeText(target, withoutMark(utf8Line(line).value_or(QString()), first));
    case Form::FromCp932:
      return encodeText(target, Cp932Decoder().decode(line));
  }
  return line;
}

// A line end never falls inside a character of either code (no byte of a
// UTF-8 sequence or a code page 932 pair is CR or LF), so each line is judged
// whole. The first character that stops a conversion is kept in case the
// file turns out to need one.
UploadPlan planUpload(QIODevice& file, TextEncoding target) {
  UploadLines lines(file, UploadLines::kDefaultChunk, LineEnds::Any);
  bool utf8 = true;
  bool cp932 = true;
  bool eucJp = target == TextEncoding::EucJp;
  bool nonAscii = false;
  std::optional<UploadPlan::Unsendable> unsendable;      // of the text read as UTF-8
  std::optional<UploadPlan::Unsendable> unsendableSjis;  // of the text read as code page 932
  const bool cp932Call = target == TextEncoding::Cp932;
  qint64 number = 0;
  while (const std::optional<QByteArray> line = lines.next()) {
    ++number;
    nonAscii = nonAscii || beyondAscii(*line);
    cp932 = cp932 && isCp932(*line);
    eucJp = eucJp && isEucJp(*line);
    if (!cp932Call && cp932 && !unsendableSjis) {
      if (const std::optional<QString> character = firstUnencodable(Cp932Decoder().decode(*line), target))
        unsendableSjis = UploadPlan::Unsendable{.line = number, .character = *character};
    }
    if (!utf8) continue;
    const std::optional<QString> text = utf8Line(*line);
    utf8 = text.has_value();
    if (!utf8 || unsendable) continue;
    if (const std::optional<QString> character = firstUnencodable(withoutMark(*text, number == 1), target))
      unsendable = UploadPlan::Unsendable{.line = number, .character = *character};
  }

  UploadPlan plan;
  plan.target = target;
  plan.readFailed = lines.failed();
  // A file already in the call's encoding goes as it is; of the others,
  // UTF-8 is what a file written here most likely is.
  const bool asIs = !nonAscii || (cp932Call ? cp932 : (target == TextEncoding::Utf8 ? utf8 : eucJp && !utf8));
  if (!asIs && utf8) {
    plan.form = UploadPlan::Form::FromUtf8;
    plan.unsendable = unsendable;
  } else if (!asIs && cp932 && !cp932Call) {
    plan.form = UploadPlan::Form::FromCp932;
    plan.unsendable = unsendableSjis;
  }
  const bool convert = plan.form != UploadPlan::Form::AsIs;
  plan.ends = convert || !lines.sawCr() ? LineEnds::Any : LineEnds::Cr;
  plan.lfEnds = plan.ends == LineEnds::Any && lines.sawLf();
  return plan;
}
