// Feeds arbitrary bytes to the B Plus packet decoder and to the terminal's
// engine, in pieces and with time moving on, and traps if the decoder ever
// passes a body over its limit or the engine names a download outside its
// folder or opens one at all in a session opened for a send.
#include "core/bplus/file_names.h"
#include "core/bplus/packet_codec.h"
#include "core/bplus/responder.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>

namespace {

class FuzzFiles : public bplus::TransferFiles {
 public:
  QByteArray partialDownload(const QString& name) override {
    return name.size() % 2 ? QByteArrayLiteral("partial") : QByteArray();
  }
  std::optional<qint64> openUpload(const QString&) override {
    left_ = 5000;
    return left_;
  }
  std::optional<QByteArray> readUpload(qsizetype maxBytes) override {
    const qsizetype n = std::min<qsizetype>(maxBytes, left_);
    left_ -= n;
    return QByteArray(n, 'u');
  }

 private:
  qsizetype left_ = 0;
};

bool plainName(const QString& name) {
  return !name.isEmpty() && name != QStringLiteral(".") && name != QStringLiteral("..") &&
         !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

void check(const bplus::Actions& actions, bool sending) {
  for (const bplus::Action& a : actions) {
    if (const auto* open = std::get_if<bplus::OpenDownload>(&a)) {
      if (sending || !plainName(open->name)) __builtin_trap();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

  bplus::PacketDecoder decoder;
  decoder.setCheckMethod(data[0] & 1 ? bplus::CheckMethod::Crc16 : bplus::CheckMethod::Checksum);
  for (const bplus::Frame& f : decoder.feed(input.mid(1))) {
    if (f.body.size() > bplus::PacketDecoder::kLargestBody) __builtin_trap();
  }

  // Each piece: one byte for its length, one for the time that passes before it.
  FuzzFiles files;
  bplus::ResponderOptions options;
  const bool sending = data[0] & 2;
  if (sending) options.chosenUpload = QStringLiteral("/up/FILE.LZH");
  qint64 now = 0;
  bplus::Responder engine(files, options, now);
  check(engine.start(), sending);
  qsizetype at = 1;
  while (at + 2 <= input.size() && engine.running()) {
    const qsizetype length = static_cast<quint8>(input.at(at));
    now += static_cast<quint8>(input.at(at + 1)) * 100;
    at += 2;
    if (const std::optional<qint64> deadline = engine.nextDeadline(); deadline && *deadline <= now) {
      check(engine.tick(now), sending);
    }
    check(engine.feed(input.mid(at, length), now), sending);
    at += length;
  }
  return 0;
}
