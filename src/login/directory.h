#pragma once

#include "login/login_step.h"
#include "netmodem/phone_book.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// A host of the dialing directory.
struct DirectoryEntry {
  // What follows a line that went without the user hanging up: nothing, a
  // question whether to call again, or calls again by themselves.
  enum class Reconnect { Off, Ask, Automatic };

  QString name{};    // empty: the number or the address names it
  QString number{};  // as the user wrote it ("0120-00-0003"); empty when dialled by its address
  NetTarget target{};
  QList<LoginStep> steps{};
  // The entry line's options this program does not understand, as written
  // without their ','; kept in the file, and a dial of the entry gives NO CARRIER.
  QStringList unknownOptions{};
  // The texts by which the host refuses a login, watched at every step of
  // its replay; nothing: the program's usual ones (usualRefusalTexts()).
  std::optional<QStringList> refusals{};
  Reconnect reconnect = Reconnect::Ask;

  bool operator==(const DirectoryEntry&) const = default;
};

// What names an entry to the user: its name, else its number, else its address.
QString entryTitle(const DirectoryEntry& entry);

// The refusal texts a replay of the entry watches.
QStringList refusalTextsOf(const DirectoryEntry& entry);

// A name under which an entry's secrets are kept in the secret store, new
// each time ("phonebook/<uuid>"); the steps add "-<step>".
QString newSecretKeyPrefix();

// phonebook.ini as the dialing directory reads and writes it, every line the
// user wrote kept byte for byte unless the entry it belongs to is changed.
//
// An entry is a line the phone book dials by, "number=host:port[,options]",
// or "@address=host:port[,options]" for a host with no number, followed by
// lines of its own that begin with '@':
//
//   0120-00-0003=bbs.example.org:2323,telnet
//   @name=Our BBS
//   @wait=login:
//   @send=guest
//   @wait=Password:
//   @secret=phonebook/3d1c...-2
//   @limit=45000
//   @fail=Login incorrect
//   @refusal=Login incorrect
//   @refusal=Access denied
//   @reconnect=auto
//
// The '@' lines belong to the entry line above them as long as nothing else
// (a blank line, a comment, any other line) comes between. "@wait" begins a
// login step, the lines after it up to the next "@wait" fill it in: "@send"
// the line sent, "@secret" the key of the secret sent instead (the secret
// itself is only in the desktop's secret store), "@limit" the wait's limit in
// milliseconds, "@fail" a text that ends the login as failed. The value is
// everything after the first '=', ';' included: these lines have no comments.
// "@refusal" lines, anywhere among the entry's, are the entry's own refusal
// texts instead of the program's usual ones; one with nothing after '='
// stands for none at all. "@reconnect=off" or "@reconnect=auto" says what
// follows a line that went by itself (none: ask the user). Unknown '@' keys,
// and a "@reconnect" of a value not listed, are kept with their entry.
//
// An entry line whose options this program does not understand is still an
// entry (a newer copy may have written them, or a hand slipped): the options
// are kept as written, and the entry line is rewritten only when the user
// changes its number, address or those options.
//
// Why '@': the phone book's own reader keeps only lines whose text before '='
// holds digits, and none of these keys does, so a reader that knows nothing of
// the directory skips them and still dials by the number lines; and a line
// beginning with '@' cannot be taken for a comment, which begins with ';'.
//
// UTF-8 with a byte order mark or code page 932 without, as the phone book
// reads it; a save writes the file's own encoding (a new file UTF-8) and
// its own line ends.
class Directory {
 public:
  // Nothing, and `problem` says why in the user's words, when the file cannot
  // be read whole or decoded: such a file is never written over. A missing file is an empty directory.
  static std::optional<Directory> read(const QString& path, QString* problem);
  // `problem` without the file's name.
  static std::optional<Directory> fromBytes(const QByteArray& bytes, QString* problem);

  const QList<DirectoryEntry>& entries() const { return entries_; }
  // The keys of the secret store that the file's steps name.
  QSet<QString> secretKeys() const;

  // Each answers empty when done, else why not, in the user's words, and then changes nothing.
  QString add(const DirectoryEntry& entry);
  QString change(qsizetype index, const DirectoryEntry& entry);
  void remove(qsizetype index);

  QByteArray toBytes() const;
  // Atomic: a failed write leaves the old file as it was and answers why.
  QString save(const QString& path) const;

 private:
  struct Line {
    QByteArray raw;  // with its line end, if it had one
    QString text;    // without
  };
  // Where an entry's lines are.
  struct Block {
    qsizetype first = 0;  // the entry line
    qsizetype end = 0;
    qsizetype nameLine = -1;
    QList<qsizetype> stepLines{};
    QList<qsizetype> otherLines{};
    QList<qsizetype> refusalLines{};
    qsizetype reconnectLine = -1;
  };

  void scan();
  QString check(const DirectoryEntry& entry) const;
  QList<Line> linesOf(const DirectoryEntry& entry, const Block* old, const DirectoryEntry* was) const;
  Line makeLine(const QString& text) const;
  bool encodable(const QString& text) const;

  QList<Line> lines_;
  bool utf8_ = true;
  bool bom_ = false;  // the file began with one
  QByteArray lineEnd_ = "\n";
  QList<DirectoryEntry> entries_;
  QList<Block> blocks_;
};
