#pragma once

#include "core/emulation/terminal_profile.h"
#include "core/text_encoding.h"
#include "netmodem/keep_alive.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// A host the network modem calls: over telnet or raw TCP, or over SSH.
struct NetTarget {
  // Auto: telnet once the host starts negotiating, raw bytes until then.
  enum class Telnet { Auto, On, Off };
  static constexpr quint16 kTelnetPort = 23;
  static constexpr quint16 kSshPort = 22;
  static inline const QString kDefaultTerminalType = QString::fromLatin1(kXtermTerminalType);

  QString host;
  quint16 port = kTelnetPort;
  Telnet telnet = Telnet::Auto;  // not for SSH
  bool fast = false;             // sent as fast as the network takes it, not at the port's speed
  bool ssh = false;
  QString user;  // SSH: the user logged in as; empty: the user running the program
  // Empty: the kind's own, UTF-8 for SSH, code page 932 otherwise.
  std::optional<TextEncoding> encoding;
  // The terminal type the host is told (SSH's pseudo-terminal, telnet's
  // TERMINAL-TYPE); empty: kDefaultTerminalType. Not for raw calls.
  QString terminalType;
  bool ambiguousWide = false;  // see CallText
  // Backspace sends DEL, as the terminfo entry says; ",bs": BS, for a host whose erase character is ^H.
  bool backspaceSendsDelete = true;
  // ",bplus": the host's ENQ opens a B Plus session, as the service's does; off, it is only a control.
  bool bplus = false;
  KeepAliveRules keepAlive{};  // how a link that stopped carrying packets is found out

  TextEncoding textEncoding() const {
    return encoding.value_or(ssh ? TextEncoding::Utf8 : TextEncoding::Cp932);
  }
  CallText callText() const { return {textEncoding(), ambiguousWide}; }
  // Every host the network modem reaches gets an xterm-class terminal.
  TerminalProfile terminalProfile() const {
    return {.kind = TerminalKind::Xterm, .backspaceSendsDelete = backspaceSendsDelete, .startsBPlus = bplus};
  }
  QString toldTerminalType() const { return terminalType.isEmpty() ? kDefaultTerminalType : terminalType; }

  bool operator==(const NetTarget&) const = default;
};

// "host", "host:port" or "[IPv6]:port" (port 23 when none): a name of
// letters, digits, '-' and '.', or an address. Nothing else passes.
std::optional<NetTarget> parseHostPort(const QString& text);
// "ssh://user@host:port", the user and the port (22) optional, the host as above;
// the user of letters, digits and "._-" only, and not starting with '-'.
std::optional<NetTarget> parseSshAddress(const QString& text);
// The address as parseHostPort or parseSshAddress reads it, the port always written.
QString formatAddress(const NetTarget& target);

// What follows "D" in a dial command: a host or an SSH address, optionally
// followed by the phone book's options, or the digits of a number
// for the phone book (a leading T or P is the dial type, '-', blanks, '(', ')'
// and ',' are skipped). Neither when it is no number and no host; a host
// with options that are none of the phone book's is no host, and
// `unknownOptions` names them.
struct DialTarget {
  std::optional<NetTarget> host;
  QByteArray number;
  QStringList unknownOptions;
};
DialTarget parseDialString(const QByteArray& dialString);

// What follows '=' in a phone book line: "host:port" optionally followed by
// ",telnet" or ",raw", or "ssh://user@host:port"; then for either
// ",term=<type>" (letters, digits and "-._+" only; not with ",raw"), ",fast",
// an encoding (",cp932", ",utf-8", ",euc-jp"), ",wide" (ambiguous width
// characters take two columns), ",bs" (Backspace sends BS), ",bplus" (the
// host's ENQ opens B Plus) and ",alive=<seconds>/<count>" or ",alive=off"
// (the link's checks, see KeepAliveRules). Nothing when anything in it does
// not parse.
std::optional<NetTarget> parseBookTarget(const QString& text);

// A host as the phone book names it, with the options in its text that are
// none of the phone book's (or not for its kind, as ",telnet" for SSH),
// each as written without its ','.
struct BookTarget {
  NetTarget target;
  QStringList unknownOptions;
};
// As parseBookTarget, but an option it does not understand is set aside in
// `unknownOptions` rather than failing the whole; nothing when the address
// itself does not parse. What is not understood is never dialled, but the
// user can be shown the entry and what in it is wrong.
std::optional<BookTarget> readBookTarget(const QString& text);
// Why a dial with options not understood gives NO CARRIER, in the user's
// words; `where` names what held them ("ダイヤルした接続先").
QString unknownOptionsText(const QString& where, const QStringList& options);
// The same form back, options only where they differ from the defaults.
QString formatBookTarget(const NetTarget& target);
// Those options alone, each with its leading ','.
QString formatTargetOptions(const NetTarget& target);

// One line of the phone book, comment already cut off: the number's digits
// and the host, options not understood set aside as readBookTarget does.
struct BookLine {
  QByteArray number;
  BookTarget host;
};
std::optional<BookLine> parseBookLine(const QString& line);

// The whole of phonebook.ini as bytes: empty when there is no file; nothing,
// with `problem` saying why in the user's words, when it is not a regular file
// of at most 1 MB or cannot be read.
std::optional<QByteArray> readBookFile(const QString& path, QString* problem);

// phonebook.ini in the program's directory: lines "number=host:port", each
// optionally followed by ",telnet" or ",raw" and ",fast"; text from ';' on is
// a comment; the number's digits alone count. UTF-8 with a byte order mark,
// code page 932 without. Lines that do not parse are skipped; a number whose
// line has options this program does not understand is not dialled, and
// refusal() says why. Read only, and only a regular file of at most 1 MB.
class PhoneBook {
 public:
  // A file that is not there is an empty book; one that cannot be read is too,
  // and `problem` then says why, in the user's words.
  static PhoneBook read(const QString& path, QString* problem = nullptr);
  static PhoneBook parse(const QByteArray& bytes);

  std::optional<NetTarget> find(const QByteArray& number) const;
  // Why find() has nothing for a number that has a line, in the user's
  // words; empty when the number has no line or one that dials.
  QString refusal(const QByteArray& number) const;
  qsizetype size() const { return entries_.size(); }

 private:
  QHash<QByteArray, NetTarget> entries_;
  QHash<QByteArray, QString> refusals_;
};
