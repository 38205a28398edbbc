#pragma once

#include <QByteArray>

#include <optional>

// The line a user types to a host: each byte echoed as it comes unless the
// line is hidden (a password), backspace or delete taking back one whole
// code page 932 character, carriage return ending it. Line feeds and other
// control bytes are dropped, and so is what goes past the longest line.
class TypedLine {
 public:
  // Takes one typed byte; returns the finished line at a carriage return.
  std::optional<QByteArray> take(char byte, bool echo, QByteArray& echoOut);
  void clear() { text_.clear(); }

 private:
  static constexpr qsizetype kLongest = 250;
  QByteArray text_;
};
