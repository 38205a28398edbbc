#pragma once

#include "core/bplus/responder.h"
#include "sim/bplus/bplus_host.h"
#include "sim/bplus/line_model.h"
#include "sim/bplus/memory_folder.h"
#include "sim/host_output.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

// A B Plus transfer command played out in virtual time between the simulated
// host and the terminal's engine over two modelled lines, with the program
// reduced to what a transfer needs of it: an ENQ on the screen starts a
// receive 4.5 s later, an upload sends the chosen path as soon as the host
// says anything and starts the send 2 s after. For tests and the benchmark.
class VirtualCall {
 public:
  struct End {
    bool ok = false;
    QString reason;
    qint64 at = 0;
    std::optional<bplus::WrongSize> wrongSize;
  };

  VirtualCall(int bitsPerSecond, qint64 roundTripMs);

  LineModel toHost;
  LineModel toTerminal;
  std::shared_ptr<BPlusHostSetup> host = std::make_shared<BPlusHostSetup>();
  MemoryFolder folder;
  bplus::ResponderOptions options;

  // The host takes `command`; runs until everything is over or `limitMs` has passed.
  void run(const QByteArray& command, qint64 limitMs = 600'000);
  // The host downloads `files` as it does its library.
  void download(std::vector<LibraryFile> files, qint64 limitMs = 600'000);
  // The program stops the transfer under way at `at`.
  void stopAt(qint64 at, bplus::Responder::Stop why) { stop_ = {at, why}; }
  // Both directions of the line go dead at `at`.
  void cutAt(qint64 at) { cutAt_ = at; }

  std::vector<End> ends;
  QByteArray screen;
  qint64 now = 0;
  // When the first file data of the last transfer reached the program.
  std::optional<qint64> firstData;
  bplus::Session session;
  // When the last transfer's engine started.
  qint64 started = 0;

 private:
  void play(qint64 limitMs);
  void terminalGets(const QByteArray& bytes);
  void startEngine();
  void apply(bplus::Actions actions);
  bool quiet() const;
  qint64 nextEvent() const;

  HostOutput out_;
  std::unique_ptr<HostProtocol> protocol_;
  std::unique_ptr<bplus::Responder> engine_;
  bool uploading_ = false;
  bool pathSent_ = false;
  std::optional<qint64> startAt_;
  std::optional<std::pair<qint64, bplus::Responder::Stop>> stop_;
  std::optional<qint64> cutAt_;
};
