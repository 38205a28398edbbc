// Reads arbitrary bytes as phonebook.ini, as the dialing directory and as the
// phone book, and each line as a dial string, and traps unless: a directory
// left unedited writes back byte for byte; what the directory writes for an
// entry it adds, changes or removes reads back as the entries it holds; and
// every host read from a line, formatted again, parses to the same host in
// the phone book's form and in the dial string's.
#include "fuzz_input.h"
#include "login/directory.h"
#include "netmodem/phone_book.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace {

// The directory's entries as its own bytes read them again.
void checkReadsBack(const Directory& directory) {
  const QByteArray bytes = directory.toBytes();
  const std::optional<Directory> again = Directory::fromBytes(bytes, nullptr);
  if (!again || again->entries() != directory.entries() || again->toBytes() != bytes) __builtin_trap();
}

void checkTarget(const NetTarget& target) {
  const QString formatted = formatBookTarget(target);
  if (parseBookTarget(formatted) != target) __builtin_trap();
  // What follows ATD when the directory dials an entry without a number. A
  // host named "ssh" reads only without its port: "ssh:" is refused as the
  // start of an SSH address mistyped, not taken for a telnet host.
  const QString dialled = u'T' + formatAddress(target) + formatTargetOptions(target);
  const bool namedSsh = !target.ssh && target.host.compare(QStringLiteral("ssh"), Qt::CaseInsensitive) == 0;
  if (!namedSsh && parseDialString(dialled.toLatin1()).host != target) __builtin_trap();
  const std::optional<NetTarget> address =
      target.ssh ? parseSshAddress(formatAddress(target)) : parseHostPort(formatAddress(target));
  if (!address || address->host != target.host || address->port != target.port ||
      address->user != target.user)
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  const std::uint8_t edit = input.byte();
  const QByteArray bytes = input.rest();

  for (const QByteArray& line : bytes.split('\n')) {
    const QString text = QString::fromUtf8(line);
    if (const std::optional<BookLine> entry = parseBookLine(text)) checkTarget(entry->host.target);
    if (const std::optional<NetTarget> host = parseDialString(line).host) checkTarget(*host);
  }
  PhoneBook::parse(bytes);

  std::optional<Directory> directory = Directory::fromBytes(bytes, nullptr);
  if (!directory) return 0;
  if (directory->toBytes() != bytes) __builtin_trap();
  const QList<DirectoryEntry> entries = directory->entries();
  for (const DirectoryEntry& entry : entries) checkTarget(entry.target);
  if (entries.isEmpty()) return 0;

  const qsizetype index = edit % entries.size();
  DirectoryEntry changed = entries[index];
  switch (edit / 64) {
    case 0:
      directory->remove(index);
      if (directory->entries().size() != entries.size() - 1) __builtin_trap();
      break;
    case 1:
      if (directory->add(changed).isEmpty() && directory->entries().size() != entries.size() + 1)
        __builtin_trap();
      break;
    case 2:
      changed.name += QStringLiteral("x");
      changed.target.fast = !changed.target.fast;
      if (directory->change(index, changed).isEmpty() && directory->entries().value(index) != changed)
        __builtin_trap();
      break;
    default:
      changed.steps.append(LoginStep{QStringLiteral("login:"), QStringLiteral("guest"), {}, 45'000, {}});
      if (directory->change(index, changed).isEmpty() && directory->entries().value(index) != changed)
        __builtin_trap();
      break;
  }
  checkReadsBack(*directory);
  return 0;
}
