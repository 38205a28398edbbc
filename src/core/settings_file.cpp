/*
 * Converts between the settings record and its text file, one item to a line. A single ordered
 * walk over the fields drives both a reader and a writer, and stops at the first item that either
 * refuses. While reading, the original bytes of the values are collected; when they are passed
 * back for a save, values that did not change are written with those same bytes. Line faults and
 * field refusals are turned into messages for the user.
 */
#include "core/settings_file.h"

#include "core/cp932.h"

#include <QLatin1String>
#include <QList>

#include <algorithm>
#include <utility>

namespace {

// The one statement of the file's item order, walked by the reader and by the writer.
template <typename Io, typename Record>
bool inFileOrder(Io& io, Record& s) {
  // The && chain stops at the first failure, which leaves that failure as the one reported. Reader
  // and Writer must offer the same text, integer and list calls; Record is a const Settings when
  // writing. A field's place here is its line position in the file, so moving one changes the
  // format.
  return io.text("Reserved1", s.Reserved1) && io.text("Reserved2", s.Reserved2) &&
         io.text("DialType", s.DialType) && io.text("PhoneRoad2", s.PhoneRoad2) &&
         io.text("PhoneRoad3", s.PhoneRoad3) && io.text("PhoneRoad4", s.PhoneRoad4) &&
         io.text("PhoneRoad5", s.PhoneRoad5) && io.text("PhoneRoad7", s.PhoneRoad7) &&
         io.text("ModemInit", s.ModemInit) && io.text("PortSettings", s.PortSettings) &&
         io.text("AccessPoint", s.AccessPoint) && io.text("UserId", s.UserId) &&
         io.text("PasswordCode", s.PasswordCode) && io.list("GoList", s.GoList) &&
         io.list("CmdList", s.CmdList) && io.integer("ScreenBack", s.ScreenBack) &&
         io.integer("ScreenFore", s.ScreenFore) && io.text("ScreenFont", s.ScreenFont) &&
         io.integer("CommPort", s.CommPort) && io.list("AddrIdList", s.AddrIdList) &&
         io.list("AddrList", s.AddrList) && io.text("AutoDial", s.AutoDial) && io.text("AutoGo", s.AutoGo) &&
         io.text("AutoMail", s.AutoMail) && io.text("LogSave", s.LogSave);
}

// ASCII digits only, and empty text is refused. This keeps out forms that a number conversion
// might take, such as a leading plus sign.
bool allDigits(QStringView text) {
  return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
  });
}

class Reader {
 public:
  Reader(const QByteArray& bytes, SettingsFileBytes& held)
      : held_(held), lines_(bytes.split('\n')), size_(bytes.size()) {
    // A file that ends with its line end leaves one empty piece after it.
    if (!lines_.isEmpty() && lines_.constLast().isEmpty()) lines_.removeLast();
    qsizetype end = 0;
    for (QByteArray& line : lines_) {
      // The offset is taken before the CR is cut off, so that it counts every byte. The limit
      // serves a last line without a line end: for "a\r\nb" the ends are 3 and 4, where the plain
      // sum would give 5.
      end = std::min(size_, end + line.size() + 1);
      ends_.append(end);
      if (line.endsWith('\r')) line.chop(1);
    }
  }

  // Bytes after the line of the last item read.
  qsizetype trailingBytes() const { return next_ == 0 ? size_ : size_ - ends_.at(next_ - 1); }

  bool text(const char* name, QString& out, int item = 0) {
    QString line;
    if (!nextLine(&line)) return false;
    const qsizetype first = line.indexOf(QLatin1Char('"'));
    const qsizetype last = line.lastIndexOf(QLatin1Char('"'));
    // Blanks may stand around the quotes, nothing else. A line with a single quote has first equal
    // to last and is refused too.
    if (first < 0 || first == last || !line.left(first).trimmed().isEmpty() ||
        !line.mid(last + 1).trimmed().isEmpty()) {
      return fail(SettingsFileError::Kind::NotQuotedText);
    }
    out = line.mid(first + 1, last - first - 1);
    // Such a text could never be written back; better to say so now than at every save.
    if (out.contains(QLatin1Char('"')) || out.contains(QLatin1Char('\r'))) {
      return fail(SettingsFileError::Kind::NotQuotedText);
    }
    // A quote byte is never the second byte of a character, so the bytes between them are the text's.
    const qsizetype open = raw_.indexOf('"');
    // The decoded text is the key and the bytes are what a later save writes for it.
    held_.add(name, item, out, raw_.mid(open + 1, raw_.lastIndexOf('"') - open - 1));
    return true;
  }

  bool integer(const char* name, qint16& out) {
    QString line;
    if (!nextLine(&line)) return false;
    const QString number = line.trimmed();
    // A lone "-" leaves no digits and fails here; a number outside the 16-bit range, such as
    // 40000, fails in toShort().
    bool ok = allDigits(number.startsWith(QLatin1Char('-')) ? QStringView(number).mid(1) : number);
    const short value = ok ? number.toShort(&ok) : 0;
    if (!ok) return fail(SettingsFileError::Kind::NotInteger);
    out = value;
    // Digits as written ("015"); blanks around them are the line's, not the number's.
    if (raw_.trimmed() == number.toLatin1()) held_.add(name, 0, QString::number(value), number.toLatin1());
    return true;
  }

  // The count is itself a quoted line, stored as item 0, and its items follow from 1: a count of
  // "2" takes three lines. Filling a local list first leaves the record's list untouched when an
  // item fails.
  bool list(const char* name, SettingsList& out) {
    SettingsList list;
    if (!text(name, list.count)) return false;
    const std::optional<int> n = list.itemCount();
    if (!n) {
      // "60" is out of range, while "abc" or an empty count is not a number.
      return fail(allDigits(list.count) ? SettingsFileError::Kind::CountOutOfRange
                                        : SettingsFileError::Kind::CountNotANumber);
    }
    for (int i = 0; i < *n; ++i) {
      if (!text(name, list.items[i], i + 1)) return false;
    }
    out = std::move(list);
    return true;
  }

  std::optional<SettingsFileError> error;

 private:
  bool nextLine(QString* decoded) {
    if (next_ >= lines_.size()) {
      ++next_;
      return fail(SettingsFileError::Kind::EndsEarly);
    }
    raw_ = lines_.at(next_++);
    std::optional<QString> text = decodeCp932Strictly(raw_);
    if (!text) return fail(SettingsFileError::Kind::BadEncoding);
    *decoded = *std::move(text);
    return true;
  }

  // The line at fault is the one read last.
  bool fail(SettingsFileError::Kind kind) {
    // next_ has already moved past the line read, which makes it that line's number counted from
    // 1.
    error = SettingsFileError{static_cast<int>(next_), kind};
    return false;
  }

  SettingsFileBytes& held_;
  QList<QByteArray> lines_;
  QByteArray raw_;         // the line read last, as the file holds it
  QList<qsizetype> ends_;  // the offset after each line's end
  qsizetype size_ = 0;
  qsizetype next_ = 0;
};

class Writer {
 public:
  explicit Writer(const SettingsFileBytes* kept) : kept_(kept) {}

  bool text(const char* name, const QString& value, int item = 0) {
    // CP932 has two codes for some characters, so encoding an unchanged value afresh could alter
    // its bytes. The reader holds only values it accepted, without quotes or line breaks, which is
    // why the checks below can be passed over.
    if (const std::optional<QByteArray> held = kept_ ? kept_->find(name, item, value) : std::nullopt) {
      bytes_ += '"' + *held + "\"\r\n";
      return true;
    }
    std::optional<SettingsFieldRefusal::Reason> reason;
    bool encoded = false;
    const QByteArray bytes = encodeCp932(value, &encoded);
    // The order picks the reason shown: a value with both a quote and a character that cannot be
    // encoded is reported for the quote.
    if (value.contains(QLatin1Char('"'))) {
      reason = SettingsFieldRefusal::Reason::DoubleQuote;
    } else if (value.contains(QLatin1Char('\r')) || value.contains(QLatin1Char('\n'))) {
      reason = SettingsFieldRefusal::Reason::LineBreak;
    } else if (!encoded) {
      reason = SettingsFieldRefusal::Reason::NotInCp932;
    }
    if (reason) return refuse(name, item, *reason);
    bytes_ += '"' + bytes + "\"\r\n";
    return true;
  }

  bool integer(const char* name, qint16 value) {
    // The lookup uses the plain decimal form, so an unchanged 15 that was read as "015" is written
    // as "015" again.
    const std::optional<QByteArray> held =
        kept_ ? kept_->find(name, 0, QString::number(value)) : std::nullopt;
    bytes_ += held.value_or(QByteArray::number(value)) + "\r\n";
    return true;
  }

  bool list(const char* name, const SettingsList& list) {
    const std::optional<int> n = list.itemCount();
    // Checked before anything is written, since the count decides how many items follow. Slots
    // beyond it are not saved.
    if (!n) return refuse(name, 0, SettingsFieldRefusal::Reason::BadCount);
    if (!text(name, list.count)) return false;
    for (int i = 0; i < *n; ++i) {
      if (!text(name, list.items[i], i + 1)) return false;
    }
    return true;
  }

  SerializedSettings result() const {
    // The lines written before a refusal are withheld, so a caller never receives half a file.
    if (refusal_) return {QByteArray(), refusal_};
    return {bytes_, std::nullopt};
  }

 private:
  bool refuse(const char* name, int item, SettingsFieldRefusal::Reason reason) {
    refusal_ = SettingsFieldRefusal{QString::fromLatin1(name), item, reason};
    return false;
  }

  const SettingsFileBytes* kept_;
  QByteArray bytes_;
  std::optional<SettingsFieldRefusal> refusal_;
};

// How the user knows each field: by the window where it is set.
QString fieldLabel(const QString& field) {
  static const QList<std::pair<const char*, QString>> labels{
      {"Reserved1", QStringLiteral("予備1")},
      {"Reserved2", QStringLiteral("予備2")},
      {"DialType", QStringLiteral("ダイヤル方式")},
      {"PhoneRoad2", QStringLiteral("FENICS-ROAD2 の電話番号")},
      {"PhoneRoad3", QStringLiteral("FENICS-ROAD3 の電話番号")},
      {"PhoneRoad4", QStringLiteral("FENICS-ROAD4 の電話番号")},
      {"PhoneRoad5", QStringLiteral("FENICS-ROAD5 の電話番号")},
      {"PhoneRoad7", QStringLiteral("NIFTY-ROAD7 の電話番号")},
      {"ModemInit", QStringLiteral("モデムコマンド")},
      {"PortSettings", QStringLiteral("通信速度")},
      {"AccessPoint", QStringLiteral("アクセスポイント")},
      {"UserId", QStringLiteral("ID")},
      {"PasswordCode", QStringLiteral("パスワード")},
      {"GoList", QStringLiteral("ＧＯコマンド一覧")},
      {"CmdList", QStringLiteral("登録コマンド一覧")},
      {"ScreenFont", QStringLiteral("フォント")},
      {"AddrIdList", QStringLiteral("アドレス帳の ID")},
      {"AddrList", QStringLiteral("アドレス帳のアドレス")},
      {"AutoDial", QStringLiteral("いきなりダイヤル")},
      {"AutoGo", QStringLiteral("いきなりＧＯ")},
      {"AutoMail", QStringLiteral("いきなりメール")},
      {"LogSave", QStringLiteral("ログ")},
  };
  // ScreenBack, ScreenFore and CommPort have no label; they are integers, which the writer does
  // not refuse. An unlisted field shows its own name.
  for (const auto& [name, label] : labels) {
    if (field == QLatin1String(name)) return label;
  }
  return field;
}

}  // namespace

QString SettingsFileError::describe() const {
  QString what;
  switch (kind) {
    case Kind::CountNotANumber:
      what = QStringLiteral("件数が数字ではありません");
      break;
    case Kind::CountOutOfRange:
      what = QStringLiteral("件数が 0 から 50 の範囲にありません");
      break;
    case Kind::EndsEarly:
      what = QStringLiteral("ファイルが途中で終わっています");
      break;
    case Kind::NotQuotedText:
      what = QStringLiteral("\" で囲まれた文字列ではありません");
      break;
    case Kind::NotInteger:
      what = QStringLiteral("整数ではありません");
      break;
    case Kind::BadEncoding:
      what = QStringLiteral("シフトJIS として読めない文字があります");
      break;
  }
  return QStringLiteral("%1 行目: %2").arg(line).arg(what);
}

QString SettingsFieldRefusal::describe() const {
  QString where = QStringLiteral("「%1」").arg(fieldLabel(field));
  // Item 0 stands for the field itself or a list's count, so only real list items get a position
  // in the message.
  if (item > 0) where += QStringLiteral("の %1 番目").arg(item);
  switch (reason) {
    case Reason::DoubleQuote:
      return where + QStringLiteral("に \" は使えません");
    case Reason::LineBreak:
      return where + QStringLiteral("に改行は使えません");
    case Reason::NotInCp932:
      return where + QStringLiteral("にシフトJIS で表せない文字があります");
    case Reason::BadCount:
      return where + QStringLiteral("の件数が 0 から 50 の数字ではありません");
  }
  return where;
}

void SettingsFileBytes::add(const char* field, int item, const QString& value, const QByteArray& bytes) {
  fields_[QLatin1String(field)].append(Held{item, value, bytes});
}

std::optional<QByteArray> SettingsFileBytes::find(const char* field, int item, const QString& value) const {
  const auto it = fields_.constFind(QLatin1String(field));
  if (it == fields_.cend()) return std::nullopt;
  const Held* moved = nullptr;
  for (const Held& held : *it) {
    if (held.value != value) continue;
    // The same value in the same place wins even when an earlier entry already matched elsewhere,
    // because the search runs on after noting a moved one. When a deletion shifts item 3 to place
    // 2, its bytes are found through the moved entry.
    if (held.item == item) return held.bytes;
    // A list's count is never taken for one of its items, nor the other way round.
    if (!moved && held.item > 0 && item > 0) moved = &held;
  }
  if (moved) return moved->bytes;
  return std::nullopt;
}

ParsedSettings parseSettingsFile(const QByteArray& bytes) {
  ParsedSettings parsed;
  // The reader fills parsed.bytes by reference during the walk. After an error, the settings and
  // the held bytes contain what was read up to the fault, and trailingBytes is not set.
  Reader reader(bytes, parsed.bytes);
  if (!inFileOrder(reader, parsed.settings)) {
    parsed.error = reader.error;
  } else {
    parsed.trailingBytes = reader.trailingBytes();
  }
  return parsed;
}

SerializedSettings serializeSettingsFile(const Settings& settings, const SettingsFileBytes* kept) {
  Writer writer(kept);
  // The walk's answer can be ignored, as a refusal is remembered in the writer and result()
  // reports it.
  inFileOrder(writer, settings);
  return writer.result();
}
