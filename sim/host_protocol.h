#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>

class HostOutput;

// The host's side of a file-transfer protocol, given the line for one
// transfer: the service hands it every byte from the terminal until it has
// finished, then takes the line back and shows its prompt. A break ends it.
class HostProtocol {
 public:
  virtual ~HostProtocol() = default;

  virtual void feed(const QByteArray& bytes, qint64 now) = 0;
  virtual void tick(qint64 now) = 0;
  virtual std::optional<qint64> nextDeadline() const = 0;
  virtual bool finished() const = 0;
  // Over for the user, who has been told so: the service shows its prompt.
  // The protocol may go on taking the line a while after that, to answer a
  // terminal that missed its last acknowledgement.
  virtual bool over() const { return finished(); }
  // What arrived after the transfer was over, for the service to read as
  // typed text.
  virtual QByteArray takeUnread() { return {}; }
};

// Makes the handler for a transfer command that names a protocol
// ("DOW ALL PROT:BPL", in capitals with single blanks), writing to `out`;
// none for a protocol the host does not offer.
using HostProtocolFactory =
    std::function<std::unique_ptr<HostProtocol>(const QByteArray& command, HostOutput& out, qint64 now)>;
