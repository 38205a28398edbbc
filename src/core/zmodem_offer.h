#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

// A file a ZMODEM sender offers: what its ZFILE frame says of it.
struct ZmodemOffer {
  QByteArray name;   // as the sender wrote it, a path possibly
  qint64 size = -1;  // -1 when the sender does not say
  qint64 mtime = 0;  // seconds since 1970; 0 when the sender does not say

  bool operator==(const ZmodemOffer&) const = default;
};

// Finds the files a ZMODEM sender offers in the bytes it sends, as a
// receiver reads them: its ZFILE header (binary with a 16- or 32-bit CRC, or
// hex) and the data subpacket that follows with the file's name, size and
// modification time. Escapes are undone as lrzsz undoes them (XON and XOFF
// on the line are skipped, ZRUB0 and ZRUB1 are 0x7f and 0xff), and a frame
// counts only when both CRCs hold, so the file's own data can never pass for
// an offer. A frame split across feeds is found when its last byte comes.
class ZmodemOffers {
 public:
  struct Found {
    ZmodemOffer offer;
    // The whole frame as it came, from its first ZPAD to its last CRC byte,
    // to be handed to a receiver that saw none of it.
    QByteArray frame;
  };

  // Looks at `bytes` up to the end of the first offer in them; `used` says
  // how many were looked at (all of them when there is none), and the rest
  // is for the next call.
  std::optional<Found> feed(const QByteArray& bytes, qsizetype* used);

 private:
  enum class Stage { Scan, Pads, Kind, Header, HexHeader, AfterHex, Data, DataCrc };
  void restart();
  void take(char c);
  bool unescape(char c, int* value, bool* frameEnd);
  void headerByte(int value);
  void headerDone();
  void dataByte(int value, bool frameEnd);
  std::optional<Found> dataDone();

  Stage stage_ = Stage::Scan;
  QByteArray frame_;
  bool escaped_ = false;
  bool crc32_ = false;
  QByteArray header_;
  QByteArray hex_;
  QByteArray data_;
  int frameEnd_ = 0;
  QByteArray dataCrc_;
  std::optional<Found> found_;
};

// Where the first hex header a ZMODEM tool writes ends, with its CR LF and
// the XON after them: a receiver's opening ZRINIT, to be left out when a
// sender has already been answered. None while it has not all come.
std::optional<qsizetype> endOfFirstHexHeader(const QByteArray& output);
