/*
 * Reads a dialing directory into entries and writes it back with untouched lines byte for byte as
 * they were. fromBytes() settles the encoding and line end and splits the bytes into lines_;
 * scan() derives entries_ and blocks_ from them, two lists that share their indexes. add(),
 * change() and remove() edit lines_ and then scan again, and toBytes() joins the raw lines, so a
 * change made to entries_ alone would be lost. add() and change() run check() before they touch a
 * line, since makeLine() relies on text that can be encoded.
 */
#include "login/directory.h"

#include "core/cp932.h"
#include "core/whole_file.h"
#include "login/login_replay.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QUuid>

#include <array>
#include <utility>

namespace {

const QByteArray kBom("\xEF\xBB\xBF");
// One hour; check() shows it to the user as 3600 seconds.
constexpr int kLongestLimitMs = 3'600'000;

constexpr std::array<std::pair<DirectoryEntry::Reconnect, const char*>, 3> kReconnectWords{{
    {DirectoryEntry::Reconnect::Off, "off"},
    {DirectoryEntry::Reconnect::Ask, "ask"},
    {DirectoryEntry::Reconnect::Automatic, "auto"},
}};

// Blanks around the word are ignored, its letter case is not. For an unknown word scan() keeps the
// line among the entry's other lines.
std::optional<DirectoryEntry::Reconnect> reconnectNamed(const QString& word) {
  for (const auto& [reconnect, name] : kReconnectWords)
    if (word.trimmed() == QLatin1String(name)) return reconnect;
  return std::nullopt;
}

QString reconnectWord(DirectoryEntry::Reconnect reconnect) {
  for (const auto& [value, name] : kReconnectWords)
    if (value == reconnect) return QLatin1String(name);
  return QString();
}

// An '@' line's key and value; nothing for any other line.
std::optional<std::pair<QString, QString>> keyed(const QString& text) {
  if (!text.startsWith(u'@')) return std::nullopt;
  const qsizetype equals = text.indexOf(u'=');
  // Without '=' the whole rest is the key and the value is empty. Only the first '=' divides:
  // "@wait=a=b" gives "wait" and "a=b", and blanks are kept on both sides.
  if (equals < 0) return std::pair{text.mid(1), QString()};
  return std::pair{text.mid(1, equals - 1), text.mid(equals + 1)};
}

// What follows '=' on the entry's line: its host, kind and options, then those not understood.
QString targetText(const DirectoryEntry& entry) {
  QString text = formatBookTarget(entry.target);
  for (const QString& option : entry.unknownOptions) text += u',' + option;
  return text;
}

// Gives a line without one its line end. The file's last line may end in a CR
// alone, which it is read without, as the start of its line end.
void endLine(QByteArray& raw, const QByteArray& lineEnd) {
  // A line "x" followed by CR gets only the LF; the full CR LF would leave it with two CRs.
  if (!raw.endsWith('\n')) raw += raw.endsWith('\r') ? QByteArray("\n") : lineEnd;
}

// A line break inside a value would split it into two lines of the file, and scan() would read the
// second as something else.
QString controlIn(const QString& text, const QString& field) {
  for (const QChar c : text) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7F)
      return QStringLiteral("%1に制御文字や改行は使えません。").arg(field);
  }
  return QString();
}

}  // namespace

std::optional<Directory> Directory::read(const QString& path, QString* problem) {
  const std::optional<QByteArray> bytes = readBookFile(path, problem);
  if (!bytes) return std::nullopt;
  QString why;
  std::optional<Directory> directory = fromBytes(*bytes, &why);
  if (!directory && problem) *problem = QStringLiteral("電話帳 %1 を読めません（%2）。").arg(path, why);
  return directory;
}

// A byte order mark means UTF-8; other non-empty content must be CP932. Empty input sets neither
// flag and gives a directory without entries.
std::optional<Directory> Directory::fromBytes(const QByteArray& bytes, QString* problem) {
  Directory directory;
  QByteArray body = bytes;
  if (body.startsWith(kBom)) {
    directory.bom_ = true;
    body = body.mid(kBom.size());
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // The whole body is decoded here only to find bad bytes, so a broken file is refused before
    // any line is taken from it; the text itself is decoded line by line below.
    if (const QString decoded = utf8(body); utf8.hasError()) {
      if (problem) *problem = QStringLiteral("UTF-8 として読めないバイトがあります");
      return std::nullopt;
    }
  } else if (!bytes.isEmpty()) {
    if (!isCp932(bytes)) {
      if (problem) *problem = QStringLiteral("シフトJIS として読めないバイトがあります");
      return std::nullopt;
    }
    directory.utf8_ = false;
  }
  // The first line end decides what new lines get; lines already there keep their own. A newline
  // at position 0 has no character before it to look at.
  if (const qsizetype newline = body.indexOf('\n'); newline > 0 && body.at(newline - 1) == '\r')
    directory.lineEnd_ = "\r\n";
  qsizetype from = 0;
  while (from < body.size()) {
    qsizetype newline = body.indexOf('\n', from);
    const qsizetype end = newline < 0 ? body.size() : newline + 1;
    Line line{body.mid(from, end - from), QString()};
    QByteArray content = line.raw;
    // LF first, then CR, so that CR LF, a lone LF and a CR at the very end of the file are all
    // left out of the text, while `raw` keeps them.
    if (content.endsWith('\n')) content.chop(1);
    if (content.endsWith('\r')) content.chop(1);
    // A new decoder for each line, so nothing carries over from one line to the next.
    line.text = directory.utf8_ ? QString::fromUtf8(content) : Cp932Decoder().decode(content);
    directory.lines_.append(line);
    from = end;
  }
  directory.scan();
  return directory;
}

// Rebuilds both lists from nothing. An address line or a dialing line starts an entry, and the '@'
// lines directly below belong to it. Each is sorted by its key into the block's line numbers,
// which linesOf() later uses to copy lines back unchanged.
void Directory::scan() {
  entries_.clear();
  blocks_.clear();
  // Whether an '@' line still belongs to the last entry.
  bool open = false;
  for (qsizetype i = 0; i < lines_.size(); ++i) {
    const QString& text = lines_[i].text;
    const auto key = keyed(text);
    std::optional<DirectoryEntry> anchor;
    if (key && key->first == QStringLiteral("address")) {
      const std::optional<BookTarget> host = readBookTarget(key->second);
      if (!host) {
        // An address that cannot be read also ends the entry above; otherwise the '@' lines below
        // it would be added to that entry.
        open = false;
        continue;
      }
      anchor.emplace();
      anchor->target = host->target;
      anchor->unknownOptions = host->unknownOptions;
    } else if (!key) {
      // A line without ';' is taken whole, as left() returns the full string for -1. Only these
      // lines have comments cut off; in an '@' line a ';' is part of the value.
      const QString uncommented = text.left(text.indexOf(u';'));
      if (const std::optional<BookLine> line = parseBookLine(uncommented)) {
        anchor.emplace();
        // The number is kept as written, hyphens included, with only the blanks around it removed.
        anchor->number = uncommented.left(uncommented.indexOf(u'=')).trimmed();
        anchor->target = line->host.target;
        anchor->unknownOptions = line->host.unknownOptions;
      }
    }
    if (anchor) {
      entries_.append(*anchor);
      blocks_.append(Block{.first = i, .end = i + 1});
      open = true;
      continue;
    }
    if (!open || !key) {
      // A blank line, a comment or other text closes the entry, and later '@' lines are ignored
      // until a new entry starts.
      open = false;
      continue;
    }
    DirectoryEntry& entry = entries_.last();
    Block& block = blocks_.last();
    // The block grows with each '@' line, understood or not, so changing or removing the entry
    // covers the whole run.
    block.end = i + 1;
    const QString& name = key->first;
    const QString& value = key->second;
    // The first name counts; a further one falls through to the other lines and is kept there.
    if (name == QStringLiteral("name") && block.nameLine < 0) {
      entry.name = value;
      block.nameLine = i;
      continue;
    }
    // A word that is not known, or a second reconnect line, likewise ends among the other lines.
    if (const std::optional<DirectoryEntry::Reconnect> reconnect = reconnectNamed(value);
        name == QStringLiteral("reconnect") && reconnect && block.reconnectLine < 0) {
      entry.reconnect = *reconnect;
      block.reconnectLine = i;
      continue;
    }
    if (name == QStringLiteral("refusal")) {
      // Even an empty value creates the list. An empty list means no refusal texts, whereas no
      // list makes refusalTextsOf() give the usual ones.
      if (!entry.refusals) entry.refusals.emplace();
      if (!value.isEmpty()) entry.refusals->append(value);
      block.refusalLines.append(i);
      continue;
    }
    const bool stepField = name == QStringLiteral("send") || name == QStringLiteral("secret") ||
                           name == QStringLiteral("limit") || name == QStringLiteral("fail");
    // Each "wait" starts a step. Another step field does so only when there is none yet: "@send=x"
    // then "@wait=login:" gives two steps, the first with nothing to wait for.
    if (name == QStringLiteral("wait") || (stepField && entry.steps.isEmpty()))
      entry.steps.append(LoginStep());
    if (name == QStringLiteral("wait")) {
      entry.steps.last().waitFor = value;
    } else if (name == QStringLiteral("send")) {
      entry.steps.last().send = value;
    } else if (name == QStringLiteral("secret")) {
      entry.steps.last().secretKey = value;
    } else if (name == QStringLiteral("limit")) {
      // A limit that does not parse leaves the step at the usual one.
      bool ok = false;
      const int limit = value.trimmed().toInt(&ok);
      // Milliseconds from 1000 to 3600000 are taken. "@limit=500" changes nothing, but its line
      // still counts as a step line: it is kept while the steps stay the same and dropped once
      // they are rewritten.
      if (ok && limit >= 1000 && limit <= kLongestLimitMs) entry.steps.last().limitMs = limit;
    } else if (name == QStringLiteral("fail")) {
      entry.steps.last().failureText = value;
    } else {
      // Unknown keys are remembered by line so that linesOf() can write them back.
      block.otherLines.append(i);
      continue;
    }
    block.stepLines.append(i);
  }
}

bool Directory::encodable(const QString& text) const {
  if (utf8_) return true;
  bool ok = true;
  encodeCp932(text, &ok);
  return ok;
}

// Returns the first reason the entry cannot be written, empty when there is none. The texts are
// gathered first with the field names the user knows, then tested together for control characters
// and encoding.
QString Directory::check(const DirectoryEntry& entry) const {
  QList<std::pair<QString, QString>> texts{{entry.name, QStringLiteral("名前")},
                                           {entry.number, QStringLiteral("番号")}};
  for (const LoginStep& step : entry.steps) {
    texts.append({step.waitFor, QStringLiteral("待つ文字")});
    texts.append({step.send, QStringLiteral("送る文字")});
    texts.append({step.secretKey, QStringLiteral("秘密の鍵")});
    texts.append({step.failureText, QStringLiteral("失敗の文字")});
    // linesOf() writes either the secret's key or the text to send, so a step with both would lose
    // its text.
    if (step.isSecret() && !step.send.isEmpty())
      return QStringLiteral("秘密を送る手順には送る文字を書けません。");
    if (step.limitMs < 1000 || step.limitMs > kLongestLimitMs)
      return QStringLiteral("待つ時間は 1 秒から %1 秒までです。").arg(kLongestLimitMs / 1000);
  }
  for (const QString& text : entry.refusals.value_or(QStringList()))
    texts.append({text, QStringLiteral("ログイン拒否の文字")});
  for (const QString& option : entry.unknownOptions) texts.append({option, QStringLiteral("オプション")});
  for (const auto& [text, field] : texts) {
    if (const QString why = controlIn(text, field); !why.isEmpty()) return why;
    if (!encodable(text))
      return QStringLiteral("%1の「%2」には、この電話帳の文字コード（シフトJIS）で書けない文字があります。")
          .arg(field, text);
  }
  // Digits, blanks, hyphens and parentheses with at least one digit: "(03) 0000-0001" passes, "--"
  // does not. The '=' that ends the number in the file is thereby kept out of it.
  static const QRegularExpression number(QStringLiteral("^[0-9 ()\\-]*[0-9][0-9 ()\\-]*$"));
  if (!entry.number.isEmpty() && !number.match(entry.number).hasMatch())
    return QStringLiteral("番号「%1」には数字と - ( ) と空白だけが使えます。").arg(entry.number);
  // The user name is tried in a made-up address, so the rule is the SSH address parser's own and
  // is not repeated here.
  if (entry.target.ssh && !entry.target.user.isEmpty() &&
      !parseSshAddress(QStringLiteral("ssh://%1@host").arg(entry.target.user)))
    return QStringLiteral("ユーザー名「%1」には英数字と . _ - だけが使えます（- で始まる名前は使えません）。")
        .arg(entry.target.user);
  if (!entry.target.terminalType.isEmpty() && entry.target.telnet == NetTarget::Telnet::Off &&
      !entry.target.ssh)
    return QStringLiteral("raw の接続では端末の種類をホストに伝えません。端末の種類を空にしてください。");
  // The terminal type is tried the same way, as an option of a fixed target, so that a fault is
  // blamed on this field and not on the host.
  if (!entry.target.terminalType.isEmpty() &&
      !parseBookTarget(QStringLiteral("ssh://host,term=") + entry.target.terminalType))
    return QStringLiteral("端末の種類「%1」には英数字と . _ + - だけが使えます。")
        .arg(entry.target.terminalType);
  // The target must survive being written and read; if it comes back different, the saved file
  // would call another place than the one entered.
  if (parseBookTarget(formatBookTarget(entry.target)) != entry.target)
    return QStringLiteral("接続先「%1」はホスト名か IP アドレスとポート番号ではありません。")
        .arg(entry.target.host);
  // Options kept as not understood must read back so, not as some other option.
  const std::optional<BookTarget> again = readBookTarget(targetText(entry));
  if (!again || again->target != entry.target || again->unknownOptions != entry.unknownOptions)
    return QStringLiteral("オプション「%1」は、そのままでは電話帳に書けません。")
        .arg(entry.unknownOptions.join(u','));
  return QString();
}

// encodeCp932() is not asked here whether it succeeded, so the text must have passed check(). The
// line gets the directory's line end at once.
Directory::Line Directory::makeLine(const QString& text) const {
  return Line{(utf8_ ? text.toUtf8() : encodeCp932(text)) + lineEnd_, text};
}

// The entry's lines, each one it had kept as it was where what it says has not changed.
QList<Directory::Line> Directory::linesOf(const DirectoryEntry& entry, const Block* old,
                                          const DirectoryEntry* was) const {
  // `old` and `was` are given together for an entry being changed and are both null for a new one.
  // The line that starts the entry has to come first, as scan() attaches '@' lines only to an
  // entry above them.
  QList<Line> out;
  if (was && was->number == entry.number && was->target == entry.target &&
      was->unknownOptions == entry.unknownOptions) {
    // Copying the raw line also keeps what the entry does not hold, such as a comment after ';'.
    out.append(lines_[old->first]);
  } else {
    const QString where = targetText(entry);
    out.append(
        makeLine(entry.number.isEmpty() ? QStringLiteral("@address=") + where : entry.number + u'=' + where));
  }
  if (was && was->name == entry.name && old->nameLine >= 0) {
    out.append(lines_[old->nameLine]);
  } else if (!entry.name.isEmpty()) {
    out.append(makeLine(QStringLiteral("@name=") + entry.name));
  }
  // Equal also covers no list on both sides, where there are no lines to copy.
  if (was && was->refusals == entry.refusals) {
    for (const qsizetype i : old->refusalLines) out.append(lines_[i]);
  } else if (entry.refusals) {
    QStringList texts = *entry.refusals;
    texts.removeAll(QString());
    // An empty line stands for an empty list: without one the usual texts would come back.
    if (texts.isEmpty()) texts.append(QString());
    for (const QString& text : texts) out.append(makeLine(QStringLiteral("@refusal=") + text));
  }
  // Ask is expressed by having no line, so changing from "auto" to Ask drops the old one, while an
  // explicit "ask" that has not changed is kept.
  if (was && was->reconnect == entry.reconnect && old->reconnectLine >= 0) {
    out.append(lines_[old->reconnectLine]);
  } else if (entry.reconnect != DirectoryEntry::Reconnect::Ask) {
    out.append(makeLine(QStringLiteral("@reconnect=") + reconnectWord(entry.reconnect)));
  }
  // Steps are kept or rewritten as a whole: one changed step rewrites the lines of the others too,
  // without the limits that equal the usual one.
  if (was && was->steps == entry.steps) {
    for (const qsizetype i : old->stepLines) out.append(lines_[i]);
  } else {
    for (const LoginStep& step : entry.steps) {
      out.append(makeLine(QStringLiteral("@wait=") + step.waitFor));
      out.append(makeLine(step.isSecret() ? QStringLiteral("@secret=") + step.secretKey
                                          : QStringLiteral("@send=") + step.send));
      if (step.limitMs != LoginStep::kDefaultLimitMs)
        out.append(makeLine(QStringLiteral("@limit=") + QString::number(step.limitMs)));
      if (!step.failureText.isEmpty()) out.append(makeLine(QStringLiteral("@fail=") + step.failureText));
    }
  }
  if (old) {
    // Unknown lines move behind the known ones, in their old order.
    for (const qsizetype i : old->otherLines) out.append(lines_[i]);
  }
  return out;
}

// Returns why the entry was refused, with the directory unchanged, or an empty string once it
// stands at the end.
QString Directory::add(const DirectoryEntry& entry) {
  if (const QString why = check(entry); !why.isEmpty()) return why;
  // The last line gets its line end, or the new entry would run on from it.
  if (!lines_.isEmpty()) endLine(lines_.last().raw, lineEnd_);
  lines_.append(linesOf(entry, nullptr, nullptr));
  scan();
  return QString();
}

QString Directory::change(qsizetype index, const DirectoryEntry& entry) {
  Q_ASSERT(index >= 0 && index < entries_.size());
  // An unchanged entry is accepted before check(), so one written by hand that would not pass can
  // still be confirmed as it is.
  if (entries_[index] == entry) return QString();
  if (const QString why = check(entry); !why.isEmpty()) return why;
  const Block block = blocks_[index];
  // Must come before the removal below, as it copies from lines_ by the block's line numbers.
  QList<Line> replacement = linesOf(entry, &block, &entries_[index]);
  // The file's last line may lack its line end: followed by another, it would run on into it.
  for (qsizetype i = 0; i + 1 < replacement.size(); ++i) endLine(replacement[i].raw, lineEnd_);
  // A line that is no '@' line would end the block, so the block's lines are contiguous.
  lines_.remove(block.first, block.end - block.first);
  // Inserted where the old lines began, so the entry keeps its place between its neighbours.
  for (qsizetype i = 0; i < replacement.size(); ++i) lines_.insert(block.first + i, replacement[i]);
  scan();
  return QString();
}

// Takes out the entry's own lines only; comments and blank lines around it stay. Later entries
// move down by one index.
void Directory::remove(qsizetype index) {
  Q_ASSERT(index >= 0 && index < entries_.size());
  lines_.remove(blocks_[index].first, blocks_[index].end - blocks_[index].first);
  scan();
}

QByteArray Directory::toBytes() const {
  // An empty file has no encoding to keep until something is written in it.
  QByteArray bytes = utf8_ && (bom_ || !lines_.isEmpty()) ? kBom : QByteArray();
  for (const Line& line : lines_) bytes += line.raw;
  return bytes;
}

// Empty on success, else a sentence for the user with the reason inside.
QString Directory::save(const QString& path) const {
  const QString why = saveWholeFile(path, toBytes());
  if (why.isEmpty()) return why;
  return QStringLiteral("電話帳 %1 を保存できません（%2）。元のファイルはそのままです。").arg(path, why);
}

// A key used by several steps appears once.
QSet<QString> Directory::secretKeys() const {
  QSet<QString> keys;
  for (const DirectoryEntry& entry : entries_) {
    for (const LoginStep& step : entry.steps)
      if (step.isSecret()) keys.insert(step.secretKey);
  }
  return keys;
}

// Falls back to the usual texts only when the entry has no list; an empty list stays empty.
QStringList refusalTextsOf(const DirectoryEntry& entry) {
  return entry.refusals.value_or(usualRefusalTexts());
}

// A fresh UUID for each call keeps keys built on one prefix apart from those built on another.
QString newSecretKeyPrefix() {
  return QStringLiteral("phonebook/") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The name if there is one, else the number, else the address.
QString entryTitle(const DirectoryEntry& entry) {
  if (!entry.name.isEmpty()) return entry.name;
  return entry.number.isEmpty() ? formatAddress(entry.target) : entry.number;
}
