#pragma once

#include <QByteArray>

// Every lead byte with every byte after it (assigned pairs, the NEC and IBM
// extension rows, unassigned pairs, trails out of range), then every single
// byte: ASCII with DEL, half-width katakana and the bytes no character starts with.
inline QByteArray everyByteAndPair() {
  QByteArray bytes;
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (lead > 0x9F && lead < 0xE0) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      bytes.append(char(lead));
      bytes.append(char(trail));
    }
  }
  for (int single = 0x20; single <= 0xFF; ++single) {
    bytes.append(char(single));
    if ((single >= 0x81 && single <= 0x9F) || single >= 0xE0) bytes.append(' ');
  }
  return bytes;
}
