#pragma once

#include <cstdint>

// Which terminal a call gets. The service's: code page 932 widths, the
// program's own keys and screen. A host's (the network modem's telnet, raw
// and SSH calls): an xterm-class terminal as `xterm-256color`'s terminfo
// describes it, its keys, reports, modes, colours and size included.
enum class TerminalKind : std::uint8_t { Service, Xterm };

// The terminal type a host's call tells the host (the TERM of its
// pseudo-terminal, telnet's TERMINAL-TYPE) unless its entry names another.
inline constexpr char kXtermTerminalType[] = "xterm-256color";

struct TerminalProfile {
  TerminalKind kind = TerminalKind::Service;
  // What Backspace sends on a host's call: DEL, as the terminfo entry's kbs
  // says, or BS for a host whose erase character is ^H.
  bool backspaceSendsDelete = true;
  // The host's ENQ opens a B Plus session: on the service's call, and on a
  // host's whose entry asks for it; elsewhere an ENQ is only a control.
  bool startsBPlus = true;

  bool xterm() const { return kind == TerminalKind::Xterm; }
  bool operator==(const TerminalProfile&) const = default;
};
