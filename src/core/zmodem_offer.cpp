#include "core/zmodem_offer.h"

#include <QList>

namespace {

constexpr uchar kPad = '*';
constexpr uchar kZdle = 0x18;
constexpr uchar kXon = 0x11;
constexpr uchar kXoff = 0x13;
constexpr int kFileFrame = 4;  // ZFILE
constexpr uchar kCrcW = 'k';   // the frame end a ZFILE's subpacket must have
// A file's name and its numbers fit well within this; more is not an offer.
constexpr qsizetype kLongestSubpacket = 2048;

bool isFlowControl(uchar c) { return (c & 0x7f) == kXon || (c & 0x7f) == kXoff; }

// CRC-16/XMODEM over the bytes and the CRC sent after them: zero when they agree.
quint16 crc16(const QByteArray& bytes) {
  quint16 crc = 0;
  for (const char c : bytes) {
    crc ^= static_cast<quint16>(static_cast<uchar>(c) << 8);
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 0x8000) ? static_cast<quint16>((crc << 1) ^ 0x1021) : static_cast<quint16>(crc << 1);
  }
  return crc;
}

// CRC-32 as ZMODEM runs it over the bytes and the CRC sent after them:
// 0xDEBB20E3 when they agree.
quint32 crc32Residue(const QByteArray& bytes) {
  quint32 crc = 0xFFFFFFFFu;
  for (const char c : bytes) {
    crc ^= static_cast<uchar>(c);
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return crc;
}

bool crcHolds(const QByteArray& covered, bool crc32) {
  return crc32 ? crc32Residue(covered) == 0xDEBB20E3u : crc16(covered) == 0;
}

int hexDigit(uchar c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// "name\0size mtime mode ...": the size in decimal, the time in octal, as sz writes them.
ZmodemOffer offerFrom(const QByteArray& data) {
  ZmodemOffer offer;
  const qsizetype nul = data.indexOf('\0');
  offer.name = nul < 0 ? data : data.left(nul);
  if (nul < 0) return offer;
  const QByteArray rest = data.mid(nul + 1);
  const qsizetype end = rest.indexOf('\0');
  const QList<QByteArray> fields = (end < 0 ? rest : rest.left(end)).simplified().split(' ');
  bool ok = false;
  const qint64 size = fields.value(0).toLongLong(&ok, 10);
  if (ok && size >= 0) offer.size = size;
  const qint64 mtime = fields.value(1).toLongLong(&ok, 8);
  if (ok && mtime > 0) offer.mtime = mtime;
  return offer;
}

}  // namespace

void ZmodemOffers::restart() {
  stage_ = Stage::Scan;
  frame_.clear();
  escaped_ = false;
  header_.clear();
  hex_.clear();
  data_.clear();
  dataCrc_.clear();
}

std::optional<ZmodemOffers::Found> ZmodemOffers::feed(const QByteArray& bytes, qsizetype* used) {
  for (qsizetype at = 0; at < bytes.size(); ++at) {
    take(bytes.at(at));
    if (found_) {
      *used = at + 1;
      return std::exchange(found_, std::nullopt);
    }
  }
  *used = bytes.size();
  return std::nullopt;
}

void ZmodemOffers::take(char c) {
  const uchar u = static_cast<uchar>(c);
  if (stage_ != Stage::Scan) frame_ += c;
  switch (stage_) {
    case Stage::Scan:
      if ((u & 0x7f) != kPad) return;
      frame_ = QByteArray(1, c);
      stage_ = Stage::Pads;
      return;
    case Stage::Pads:
      if (isFlowControl(u) || (u & 0x7f) == kPad) return;
      if ((u & 0x7f) == kZdle) {
        stage_ = Stage::Kind;
        return;
      }
      break;
    case Stage::Kind:
      if (isFlowControl(u)) return;
      if ((u & 0x7f) == 'A' || (u & 0x7f) == 'C') {
        crc32_ = (u & 0x7f) == 'C';
        stage_ = Stage::Header;
        return;
      }
      if ((u & 0x7f) == 'B') {
        crc32_ = false;
        stage_ = Stage::HexHeader;
        return;
      }
      break;
    case Stage::Header:
    case Stage::Data:
    case Stage::DataCrc: {
      int value = 0;
      bool frameEnd = false;
      if (!unescape(c, &value, &frameEnd)) {
        if (stage_ == Stage::Scan) break;
        return;
      }
      if (stage_ == Stage::Header) {
        if (frameEnd) break;
        return headerByte(value);
      }
      return dataByte(value, frameEnd);
    }
    case Stage::HexHeader: {
      if (isFlowControl(u)) return;
      if (hexDigit(u & 0x7f) < 0) break;
      hex_ += static_cast<char>(u & 0x7f);
      if (hex_.size() == 14) headerDone();
      return;
    }
    case Stage::AfterHex:
      // rz takes a CR and the LF after it from the end of a hex header, and nothing else.
      if (u == 0x0d || u == 0x8d) return;
      if (u == 0x0a) {
        stage_ = Stage::Data;
        return;
      }
      stage_ = Stage::Data;
      frame_.chop(1);
      return take(c);
  }
  // Not a frame after all: the byte may begin one itself.
  restart();
  if ((u & 0x7f) == kPad) take(c);
}

// One byte of a binary frame as lrzsz's zdlread() reads it: true with a value
// (or a frame's end), false for a byte that stands for none yet; a broken
// escape restarts the search.
bool ZmodemOffers::unescape(char c, int* value, bool* frameEnd) {
  const uchar u = static_cast<uchar>(c);
  if (!escaped_) {
    if (u & 0x60) {
      *value = u;
      return true;
    }
    if (u == kZdle) {
      escaped_ = true;
      return false;
    }
    if (isFlowControl(u)) return false;
    *value = u;
    return true;
  }
  if (isFlowControl(u)) return false;
  escaped_ = false;
  if (u >= 'h' && u <= 'k') {
    *value = u;
    *frameEnd = true;
    return true;
  }
  if (u == 'l' || u == 'm') {
    *value = u == 'l' ? 0x7f : 0xff;
    return true;
  }
  if ((u & 0x60) == 0x40) {
    *value = u ^ 0x40;
    return true;
  }
  restart();
  return false;
}

void ZmodemOffers::headerByte(int value) {
  header_ += static_cast<char>(value);
  if (header_.size() == 5 + (crc32_ ? 4 : 2)) headerDone();
}

void ZmodemOffers::headerDone() {
  if (stage_ == Stage::HexHeader) {
    for (qsizetype at = 0; at < hex_.size(); at += 2)
      header_ += static_cast<char>(hexDigit(uchar(hex_.at(at))) * 16 + hexDigit(uchar(hex_.at(at + 1))));
  }
  if (static_cast<uchar>(header_.at(0)) != kFileFrame || !crcHolds(header_, crc32_)) {
    restart();
    return;
  }
  stage_ = stage_ == Stage::HexHeader ? Stage::AfterHex : Stage::Data;
}

void ZmodemOffers::dataByte(int value, bool frameEnd) {
  if (stage_ == Stage::Data) {
    if (frameEnd) {
      if (value != kCrcW) return restart();
      frameEnd_ = value;
      stage_ = Stage::DataCrc;
      return;
    }
    data_ += static_cast<char>(value);
    if (data_.size() > kLongestSubpacket) restart();
    return;
  }
  if (frameEnd) return restart();
  dataCrc_ += static_cast<char>(value);
  if (dataCrc_.size() < (crc32_ ? 4 : 2)) return;
  found_ = dataDone();
  restart();
}

std::optional<ZmodemOffers::Found> ZmodemOffers::dataDone() {
  if (!crcHolds(data_ + static_cast<char>(frameEnd_) + dataCrc_, crc32_)) return std::nullopt;
  return Found{offerFrom(data_), frame_};
}

std::optional<qsizetype> endOfFirstHexHeader(const QByteArray& output) {
  static const QByteArray start = QByteArray("**") + char(kZdle) + 'B';
  const qsizetype at = output.indexOf(start);
  if (at < 0) return std::nullopt;
  qsizetype end = at + start.size() + 14;
  if (end + 2 > output.size()) return std::nullopt;
  if (output.at(end) != '\r' || (output.at(end + 1) != '\n' && output.at(end + 1) != '\x8a')) return end;
  end += 2;
  if (end < output.size() && output.at(end) == char(kXon)) ++end;
  return end;
}
