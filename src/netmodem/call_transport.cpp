/*
 * Chooses by target.ssh alone; whether telnet is spoken is left to the TCP side.
 */
#include "netmodem/call_transport.h"

#include "netmodem/ssh_transport.h"
#include "netmodem/tcp_transport.h"

CallTransport* placeCall(const CallSetup& setup, Clock& clock, QObject* parent) {
  if (setup.target.ssh) return new SshTransport(setup, clock, parent);
  return new TcpTransport(setup, clock, parent);
}
