#pragma once

#include <QString>

#include <optional>

// A line-settings text such as "9600,n,8,1": speed, parity, data bits, stop bits.
struct LineParameters {
  enum class Parity { None, Even, Odd, Mark, Space };
  enum class StopBits { One, OneAndHalf, Two };

  int speed = 9600;
  Parity parity = Parity::None;
  int dataBits = 8;
  StopBits stopBits = StopBits::One;

  bool operator==(const LineParameters&) const = default;
};

// The bits one character takes on the line: start bit, data, parity, stop bits.
int bitsPerCharacter(const LineParameters& parameters);

// Nothing for a text that does not name a usable setting.
std::optional<LineParameters> parseLineSettings(const QString& text);
