#include "services/help_index.h"

#include <QCollator>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>

namespace {

QString attribute(const QString& tag, const QString& name) {
  const QRegularExpression pattern(QStringLiteral("\\b%1\\s*=\\s*\"([^\"]*)\"").arg(name),
                                   QRegularExpression::CaseInsensitiveOption);
  return pattern.match(tag).captured(1);
}

QString folded(const QString& text) { return text.normalized(QString::NormalizationForm_KC).toCaseFolded(); }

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
  index.erase(std::unique(index.begin(), index.end()), index.end());
  return index;
}

bool keywordMatches(const QString& keyword, const QString& searchText) {
  return folded(keyword).contains(folded(searchText.trimmed()));
}
