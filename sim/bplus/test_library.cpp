#include "sim/bplus/test_library.h"

#include "sim/service_texts.h"

QByteArray pseudoRandomBytes(qsizetype size, quint32 seed) {
  QByteArray out(size, '\0');
  quint32 x = seed ? seed : 1;
  for (qsizetype i = 0; i < size; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    out[i] = static_cast<char>(x >> 24);
  }
  return out;
}

namespace {

std::vector<LibraryFile> makeLibrary() {
  QByteArray everyByte;
  for (int round = 0; round < 12; ++round) {
    for (int b = 0; b < 256; ++b) everyByte.append(static_cast<char>(b));
  }
  return {
      {QByteArrayLiteral("README.TXT"),
       service_text::cp932("ＢＰＬＵＳ転送のテスト用ファイルです。\r\n").repeated(20)},
      {QByteArrayLiteral("TOOLS.LZH"), pseudoRandomBytes(70000, 1996)},
      {QByteArrayLiteral("CTRL.BIN"), everyByte},
  };
}

}  // namespace

const std::vector<LibraryFile>& testLibrary() {
  static const std::vector<LibraryFile> library = makeLibrary();
  return library;
}

const LibraryFile& newestLibraryFile() { return testLibrary().back(); }
