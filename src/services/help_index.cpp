#include "services/help_index.h"

#include <QCollator>
#include <QHash>
#include <QLocale>
#include <QPair>
#include <QRegularExpression>
#include <QSet>
#include <QTextDocumentFragment>

#include <algorithm>

namespace {

QString attribute(const QString& tag, const QString& name) {
  const QRegularExpression pattern(QStringLiteral("\\b%1\\s*=\\s*\"([^\"]*)\"").arg(name),
                                   QRegularExpression::CaseInsensitiveOption);
  return pattern.match(tag).captured(1);
}

// Hiragana as katakana: a reader may type either for a word the manual
// writes in one (だいやる for ダイヤル, ログいん for ログイン).
QString kanaFolded(QString text) {
  constexpr char16_t kFirstHiragana = u'ぁ';
  constexpr char16_t kLastHiragana = u'ゖ';
  constexpr char16_t kToKatakana = u'ァ' - u'ぁ';
  for (QChar& c : text) {
    const char16_t u = c.unicode();
    if ((u >= kFirstHiragana && u <= kLastHiragana) || u == u'ゝ' || u == u'ゞ') c = QChar(u + kToKatakana);
  }
  return text;
}

// Half-width and full-width forms as one (ＢＰＬＵＳ as BPLUS, ｺﾏﾝﾄﾞ as
// コマンド), and the two kana.
QString spellingKey(const QString& text) {
  return kanaFolded(text.normalized(QString::NormalizationForm_KC));
}

QString folded(const QString& text) { return spellingKey(text).toCaseFolded(); }

// The plain text of the anchor's element, from the end of its opening tag.
QString anchorTitle(const QString& html, qsizetype from) {
  const qsizetype end = html.indexOf(QStringLiteral("</a>"), from, Qt::CaseInsensitive);
  if (end < 0) return {};
  return QTextDocumentFragment::fromHtml(html.mid(from, end - from)).toPlainText().simplified();
}

}  // namespace

QList<HelpKeyword> readHelpKeywords(const QString& html) {
  static const QRegularExpression anchorTag(QStringLiteral("<a\\s[^>]*>"),
                                            QRegularExpression::CaseInsensitiveOption);
  QList<HelpKeyword> index;
  QHash<QString, QString> titles;
  for (const QRegularExpressionMatch& tag : anchorTag.globalMatch(html)) {
    const QString anchor = attribute(tag.captured(), QStringLiteral("name"));
    if (anchor.isEmpty()) continue;
    const QString words = attribute(tag.captured(), QStringLiteral("data-keywords"));
    if (!words.isEmpty() && !titles.contains(anchor))
      titles.insert(anchor, anchorTitle(html, tag.capturedEnd()));
    for (const QString& word : words.split(QLatin1Char(';'))) {
      const QString keyword = word.trimmed();
      if (!keyword.isEmpty()) index.append({keyword, anchor, {}});
    }
  }
  QCollator japanese{QLocale(QLocale::Japanese, QLocale::Japan)};
  std::stable_sort(index.begin(), index.end(), [&japanese](const HelpKeyword& a, const HelpKeyword& b) {
    return japanese.compare(a.keyword, b.keyword) < 0;
  });
  // Spellings that differ only in width or kana are one keyword, written as
  // the first of them; it is listed once for each section it leads to, and
  // named with the section's title where that is more than one.
  QHash<QString, QString> spelling;
  QHash<QString, int> sections;
  QSet<QPair<QString, QString>> listed;
  QList<HelpKeyword> merged;
  for (const HelpKeyword& entry : index) {
    const QString key = spellingKey(entry.keyword);
    if (!spelling.contains(key)) spelling.insert(key, entry.keyword);
    if (listed.contains({key, entry.anchor})) continue;
    listed.insert({key, entry.anchor});
    ++sections[key];
    merged.append({spelling.value(key), entry.anchor, {}});
  }
  for (HelpKeyword& entry : merged) {
    if (sections.value(spellingKey(entry.keyword)) < 2) continue;
    const QString title = titles.value(entry.anchor);
    entry.section = title.isEmpty() ? entry.anchor : title;
  }
  return merged;
}

QString HelpKeyword::label() const {
  return section.isEmpty() ? keyword : QStringLiteral("%1（%2）").arg(keyword, section);
}

bool keywordMatches(const QString& keyword, const QString& searchText) {
  return folded(keyword).contains(folded(searchText.trimmed()));
}
