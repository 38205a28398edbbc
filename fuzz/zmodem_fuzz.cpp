// Feeds arbitrary bytes, whole and in pieces (cut where the input says), to
// what watches a call for ZMODEM, to the finder of a sender's offers and to
// the reader of the tool's report, and traps unless both ways find the same:
// the same header at the same offset, the same end of a session, the same
// offers ending at the same offsets, each found again in its frame alone, the
// same events and last words.
#include "core/lrzsz.h"
#include "core/zmodem_offer.h"
#include "fuzz_input.h"

#include <QByteArray>
#include <QList>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace {

struct Start {
  ZmodemDetector::Header header;
  qsizetype at;  // from the start of the stream
  bool operator==(const Start&) const = default;
};

std::optional<Start> startIn(const QList<QByteArray>& pieces) {
  ZmodemDetector detector;
  qsizetype offset = 0;
  for (const QByteArray& piece : pieces) {
    if (const std::optional<ZmodemDetector::Found> found = detector.feed(piece)) {
      if (found->at >= piece.size()) __builtin_trap();
      return Start{found->header, offset + found->at};
    }
    offset += piece.size();
  }
  return std::nullopt;
}

std::optional<qsizetype> endIn(FileDirection direction, const QList<QByteArray>& pieces) {
  ZmodemEnd end(direction);
  qsizetype offset = 0;
  for (const QByteArray& piece : pieces) {
    if (const std::optional<qsizetype> at = end.feed(piece)) {
      if (*at < 0 || *at > piece.size()) __builtin_trap();
      return offset + *at;
    }
    offset += piece.size();
  }
  return std::nullopt;
}

struct Offer {
  ZmodemOffer offer;
  QByteArray frame;
  qsizetype endsAt;  // from the start of the stream
  bool operator==(const Offer&) const = default;
};

QList<Offer> offersIn(const QList<QByteArray>& pieces) {
  ZmodemOffers offers;
  QList<Offer> found;
  qsizetype offset = 0;
  for (QByteArray rest : pieces) {
    while (!rest.isEmpty()) {
      qsizetype used = 0;
      const std::optional<ZmodemOffers::Found> one = offers.feed(rest, &used);
      if (used <= 0 || used > rest.size()) __builtin_trap();
      offset += used;
      rest = rest.mid(used);
      if (one) found.append({one->offer, one->frame, offset});
    }
  }
  return found;
}

// A frame found is an offer by itself, to a finder that saw nothing before it.
void checkFrames(const QList<Offer>& offers) {
  for (const Offer& offer : offers) {
    const QList<Offer> again = offersIn({offer.frame});
    if (again.size() != 1 || again.first().offer != offer.offer) __builtin_trap();
  }
}

bool sameEvent(const tool_report::Event& a, const tool_report::Event& b) {
  if (a.index() != b.index()) return false;
  if (const auto* started = std::get_if<tool_report::FileStarted>(&a))
    return started->name == std::get<tool_report::FileStarted>(b).name;
  const auto& x = std::get<tool_report::Bytes>(a);
  const auto& y = std::get<tool_report::Bytes>(b);
  return x.bytes == y.bytes && x.total == y.total;
}

void checkReport(const QByteArray& bytes, const QList<QByteArray>& pieces) {
  ToolReport whole;
  const std::vector<tool_report::Event> all = whole.feed(bytes);
  ToolReport pieced;
  std::vector<tool_report::Event> gathered;
  for (const QByteArray& piece : pieces) {
    const std::vector<tool_report::Event> events = pieced.feed(piece);
    gathered.insert(gathered.end(), events.begin(), events.end());
  }
  if (!std::equal(all.begin(), all.end(), gathered.begin(), gathered.end(), sameEvent)) __builtin_trap();
  if (whole.lastWords() != pieced.lastWords()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  const Cuts cuts(input);
  const QByteArray bytes = input.rest();
  const QList<QByteArray> pieces = cuts.pieces(bytes);

  const std::optional<Start> start = startIn({bytes});
  if (start != startIn(pieces)) __builtin_trap();
  // What was found is a header that opens a session, where it was said to be:
  // its "**" or a lone '*', then ZDLE 'B' '0' and the type.
  if (start) {
    QByteArray found = bytes.mid(start->at, 7);
    if (found.startsWith("**")) found.remove(0, 1);
    const char type = start->header == ZmodemDetector::Header::ZrqInit ? '0' : '1';
    if (!found.startsWith(QByteArray("*\x18"
                                     "B0")) ||
        found.size() < 5 || found.at(4) != type)
      __builtin_trap();
  }
  for (const FileDirection direction : {FileDirection::Download, FileDirection::Upload}) {
    if (endIn(direction, {bytes}) != endIn(direction, pieces)) __builtin_trap();
  }
  const QList<Offer> offers = offersIn({bytes});
  if (offers != offersIn(pieces)) __builtin_trap();
  checkFrames(offers);
  checkReport(bytes, pieces);
  return 0;
}
