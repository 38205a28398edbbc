#include "commands/ten_key.h"

namespace {

struct TenKey {
  const char* caption;
  const char* text;
};

const TenKey kTenKeys[kTenKeyCount + 1] = {
    {"", ""},   {"1", "1"}, {"2", "2"}, {"3", "3"}, {"4", "4"},   {"5", "5"},   {"6", "6"},
    {"7", "7"}, {"8", "8"}, {"9", "9"}, {"0", "0"}, {"E", "E\r"}, {"M", "M\r"}, {"改行", "\r"},
};

bool valid(int index) { return index >= 1 && index <= kTenKeyCount; }

}  // namespace

QString tenKeyCaption(int index) {
  return valid(index) ? QString::fromUtf8(kTenKeys[index].caption) : QString();
}

QString tenKeyText(int index) { return valid(index) ? QString::fromUtf8(kTenKeys[index].text) : QString(); }
