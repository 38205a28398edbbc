#pragma once

#include "core/settings.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// The bytes of quorrin.ini: code page 932, one item a line, CR LF after every
// line. Texts stand in double quotes with no escaping, integers bare, list
// counts as texts followed by their items. `Password` is not part of the file;
// `PasswordCode` is carried as any other text.

// Why a file could not be read, and where.
struct SettingsFileError {
  enum class Kind {
    CountNotANumber,  // a list count that is not plain decimal digits
    CountOutOfRange,  // a list count above 50
    EndsEarly,        // the file ends before its last item
    NotQuotedText,    // a text is due and the line is not one quoted text
    NotInteger,       // an integer is due and the line is not a 16-bit integer
    BadEncoding,      // bytes that are not code page 932
  };

  int line = 0;  // 1-based; for EndsEarly the line where the missing item was due
  Kind kind = Kind::EndsEarly;

  // For the user, in the program's language: the line and what is wrong there.
  QString describe() const;
};

// What each text and integer of a file held, byte for byte. Code page 932
// has more than one code for some characters (NEC row 13 beside JIS row 2,
// the NEC-selected IBM extensions beside the IBM extensions): decoding gives
// one character for them all and encoding picks one code, so a field written
// from its text alone would change bytes nobody touched.
class SettingsFileBytes {
 public:
  // `item` is 0 for a field of its own and for a list's count, 1.. for a list's items.
  void add(const char* field, int item, const QString& value, const QByteArray& bytes);
  // The bytes the file held for `value` in `field`: the same item's first, else
  // another item's of the list, as items move when one is removed before them.
  // None when the field never held that value.
  std::optional<QByteArray> find(const char* field, int item, const QString& value) const;

 private:
  struct Held {
    int item;
    QString value;
    QByteArray bytes;
  };
  QHash<QString, QList<Held>> fields_;
};

struct ParsedSettings {
  Settings settings;  // meaningful only when there is no error
  SettingsFileBytes bytes;
  std::optional<SettingsFileError> error;
  qsizetype trailingBytes = 0;  // what follows the last item's line

  bool ok() const { return !error.has_value(); }
};

// Reads a whole file. Lines may also end in LF alone and the last line may lack
// its line end; whatever follows the last item is not read, only counted.
ParsedSettings parseSettingsFile(const QByteArray& bytes);

// A field that cannot be written so that it reads back as it is.
struct SettingsFieldRefusal {
  enum class Reason {
    DoubleQuote,  // a text would end early
    LineBreak,    // a text would split into two lines
    NotInCp932,   // a character code page 932 has no bytes for
    BadCount,     // a list count that is not 0..50 in plain digits
  };

  QString field;  // the record's field name, e.g. "GoList"
  int item = 0;   // 1-based item of a list; 0 for the field itself or a list's count
  Reason reason = Reason::DoubleQuote;

  // For the user, in the program's language: the field and why.
  QString describe() const;
};

struct SerializedSettings {
  QByteArray bytes;  // empty when refused
  std::optional<SettingsFieldRefusal> refusal;

  bool ok() const { return !refusal.has_value(); }
};

// Writes the whole record, or refuses at the first field that could not be read
// back as it stands; nothing is ever written in a lossy form. A field whose
// value `kept` knows from the file being replaced is written with the bytes it
// had there.
SerializedSettings serializeSettingsFile(const Settings& settings, const SettingsFileBytes* kept = nullptr);
