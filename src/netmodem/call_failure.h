#pragma once

#include <QString>

// Why a call of the network modem failed, or what went wrong in it that the
// user should hear of: a code where it is known, the words made from it at
// the edge (callFailureText), one place for the whole network modem.
struct CallFailure {
  enum class Code {
    // The call could not be made.
    Refused,          // the host refused the connection: the modem's BUSY says it all
    NotAnswered,      // a TCP host not found or not reached: the modem's NO CARRIER says it all
    NameNotFound,     // the host's name has no address
    Unreachable,      // no address of the host took the connection
    SetupFailed,      // the SSH library could not be made ready; detail: its words, if any
    KeyExchange,      // the SSH connection could not be started; detail: the library's words
    NoHostKey,        // the host sent no key
    HostKeyChanged,   // detail: the new key's type and fingerprint, "ssh-ed25519 SHA256:..."
    KnownHostsError,  // known_hosts could not be read; detail: the library's words
    HostKeyRefused,   // the user did not trust the host's key
    LoginBroken,      // the login could not go on; detail: the library's words
    KeysRefused,      // no key of ours was taken and no password may be tried
    PasswordRefused,
    NoPassword,          // the user gave none
    MoreThanPassword,    // keyboard-interactive asked what a password does not answer
    ChannelRefused,      // detail: the library's words, if any
    TerminalRefused,     // the host gave the shell no pseudo-terminal; detail: the library's words
    ShellRefused,        // detail: the library's words
    StalledConnecting,   // the modem stopped waiting (S7) while the connection was being made
    StalledKeyExchange,  // ... while the SSH key exchange went on
    StalledLogin,        // ... while the login went on
    StalledShell,        // ... while the shell was being opened
    // The call was up.
    ConnectionLost,    // detail: the library's words
    HostTakesNothing,  // the call was ended for it; detail: the bound in kilobytes
    LinkSilent,        // nothing came, and the SSH checks went unanswered; detail: for how many seconds
    LinkTimedOut,      // TCP: the host's side acknowledged nothing; detail: for how many seconds
    // The call goes on.
    TelnetFault,           // detail: what the telnet engine found
    KnownHostsNotWritten,  // the key is trusted this time only; detail: why
    WrongPassphrase,       // detail: the key file
  };

  Code code;
  QString detail{};
};
