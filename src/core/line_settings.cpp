#include "core/line_settings.h"

#include <QStringList>

#include <algorithm>
#include <array>

namespace {

// The speeds a serial driver or a virtual modem is known to take.
constexpr std::array<int, 16> kSpeeds{110,   300,   600,   1200,  2400,   4800,   9600,   14400,
                                      19200, 28800, 38400, 57600, 115200, 230400, 460800, 921600};

std::optional<int> parseSpeed(const QString& field) {
  if (field.isEmpty() ||
      !std::all_of(field.cbegin(), field.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
    return std::nullopt;
  }
  bool ok = false;
  const int speed = field.toInt(&ok);
  if (!ok || std::find(kSpeeds.cbegin(), kSpeeds.cend(), speed) == kSpeeds.cend()) return std::nullopt;
  return speed;
}

std::optional<LineParameters::Parity> parseParity(const QString& field) {
  if (field.size() != 1) return std::nullopt;
  switch (field.at(0).toLower().unicode()) {
    case u'n':
      return LineParameters::Parity::None;
    case u'e':
      return LineParameters::Parity::Even;
    case u'o':
      return LineParameters::Parity::Odd;
    case u'm':
      return LineParameters::Parity::Mark;
    case u's':
      return LineParameters::Parity::Space;
    default:
      return std::nullopt;
  }
}

std::optional<int> parseDataBits(const QString& field) {
  if (field.size() != 1) return std::nullopt;
  const char16_t c = field.at(0).unicode();
  if (c < u'5' || c > u'8') return std::nullopt;
  return static_cast<int>(c - u'0');
}

std::optional<LineParameters::StopBits> parseStopBits(const QString& field) {
  if (field == u"1") return LineParameters::StopBits::One;
  if (field == u"1.5") return LineParameters::StopBits::OneAndHalf;
  if (field == u"2") return LineParameters::StopBits::Two;
  return std::nullopt;
}

}  // namespace

std::optional<LineParameters> parseLineSettings(const QString& text) {
  const QStringList fields = text.split(QLatin1Char(','));
  if (fields.size() != 4) return std::nullopt;
  const auto speed = parseSpeed(fields.at(0).trimmed());
  const auto parity = parseParity(fields.at(1).trimmed());
  const auto dataBits = parseDataBits(fields.at(2).trimmed());
  const auto stopBits = parseStopBits(fields.at(3).trimmed());
  if (!speed || !parity || !dataBits || !stopBits) return std::nullopt;
  return LineParameters{*speed, *parity, *dataBits, *stopBits};
}

int bitsPerCharacter(const LineParameters& p) {
  return 1 + p.dataBits + (p.parity == LineParameters::Parity::None ? 0 : 1) +
         (p.stopBits == LineParameters::StopBits::One ? 1 : 2);
}
