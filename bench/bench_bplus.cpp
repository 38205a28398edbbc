// B Plus efficiency: 1 MiB of random binary data downloaded from the simulated
// host through the terminal's engine over a modelled 57,600 bit/s line (ten
// bits a byte) with a 100 ms round trip, in virtual time. The figure is the
// payload rate over the line rate, from the first data packet to the end of
// the session; the last line is the clean line's figure.
#include "sim/bplus/test_library.h"
#include "sim/bplus/virtual_call.h"

#include <cstdio>

namespace {

constexpr int kLineRate = 57600;
constexpr qint64 kRoundTripMs = 100;
constexpr qsizetype kPayload = 1 << 20;

struct Figure {
  bool ok = false;
  double efficiency = 0.0;
  double wholeSession = 0.0;
  bplus::Session session;
};

Figure measure(double errorRate) {
  VirtualCall call(kLineRate, kRoundTripMs);
  if (errorRate > 0) {
    call.toTerminal.setErrorRate(errorRate, 1);
    call.toHost.setErrorRate(errorRate, 2);
  }
  const LibraryFile file{QByteArrayLiteral("RANDOM.BIN"), pseudoRandomBytes(kPayload, 4242)};
  call.download({file}, 3'600'000);
  Figure f;
  f.ok = call.ends.size() == 1 && call.ends.front().ok &&
         call.folder.downloads[QStringLiteral("RANDOM.BIN")] == file.data;
  if (!f.ok || !call.firstData) return f;
  const double lineBytesPerSecond = kLineRate / 10.0;
  const qint64 end = call.ends.front().at;
  f.efficiency = kPayload / ((end - *call.firstData) / 1000.0) / lineBytesPerSecond;
  f.wholeSession = kPayload / ((end - call.started) / 1000.0) / lineBytesPerSecond;
  f.session = call.session;
  return f;
}

void print(const char* label, const Figure& f) {
  if (!f.ok) {
    std::printf("%-28s transfer FAILED\n", label);
    return;
  }
  std::printf("%-28s %.4f of the line rate (%.4f counting the parameter exchange)\n", label, f.efficiency,
              f.wholeSession);
}

}  // namespace

int main() {
  const Figure clean = measure(0.0);
  const Figure noisy = measure(1e-5);
  std::printf("line: %d bit/s, 10 bits a byte, %lld ms round trip; payload %lld bytes of random data\n",
              kLineRate, static_cast<long long>(kRoundTripMs), static_cast<long long>(kPayload));
  std::printf("negotiated: send-ahead %d packets, %d-byte blocks, %s\n", clean.session.receiveWindow + 1,
              clean.session.blockSize,
              clean.session.check == bplus::CheckMethod::Crc16 ? "CRC-16" : "checksum");
  print("clean line:", clean);
  print("1 byte in 10^5 damaged:", noisy);
  std::printf("efficiency: %.3f\n", clean.ok ? clean.efficiency : 0.0);
  return clean.ok && noisy.ok ? 0 : 1;
}
