#include "services/help_index.h"

#include <QCollator>
#include <QHash>
#include <QPair>
#include <QSet>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>

namespace {

QString attribute(const QString& tag, const QString& name) {
  const QRegularExpression pattern(QStringLiteral("\\b%1\\s*=\\s*\"([^\"]*)\"").arg(name),
                                   QRegularExpression::CaseInsensitiveOption);
  return pattern.match(tag).captured(1);
}

// Half-width and full-width forms as one: ＢＰＬＵＳ as BPLUS, ｺﾏﾝﾄﾞ as コマンド.
QString widthFolded(const QString& text) { return text.normalized(QString::NormalizationForm_KC); }

QString folded(const QString& text) { return widthFolded(text).toCaseFolded(); }

}  // namespace

QList<HelpKeyword> readHelpKeywords(const QString& html) {
  static const QRegularExpression anchorTag(QStringLiteral("<a\\s[^>]*>"),
                                            QRegularExpression::CaseInsensitiveOption);
  QList<HelpKeyword> index;
  for (const QRegularExpressionMatch& tag : anchorTag.globalMatch(html)) {
    const QString anchor = attribute(tag.captured(), QStringLiteral("name"));
    if (anchor.isEmpty()) continue;
    for (const QString& word :
         attribute(tag.captured(), QStringLiteral("data-keywords")).split(QLatin1Char(';'))) {
      const QString keyword = word.trimmed();
      if (!keyword.isEmpty()) index.append({keyword, anchor});
    }
  }
  QCollator japanese{QLocale(QLocale::Japanese, QLocale::Japan)};
  std::stable_sort(index.begin(), index.end(), [&japanese](const HelpKeyword& a, const HelpKeyword& b) {
    return japanese.compare(a.keyword, b.keyword) < 0;
  });
  // Spellings that differ only in width are one keyword, written as the first
  // of them; it is listed once for each section it leads to.
  QHash<QString, QString> spelling;
  QSet<QPair<QString, QString>> listed;
  QList<HelpKeyword> merged;
  for (const HelpKeyword& entry : index) {
    const QString key = widthFolded(entry.keyword);
    if (!spelling.contains(key)) spelling.insert(key, entry.keyword);
    if (listed.contains({key, entry.anchor})) continue;
    listed.insert({key, entry.anchor});
    merged.append({spelling.value(key), entry.anchor});
  }
  return merged;
}

bool keywordMatches(const QString& keyword, const QString& searchText) {
  return folded(keyword).contains(folded(searchText.trimmed()));
}
