#pragma once

#include <QList>
#include <QString>

// One entry of the manual's keyword index: a word the user may look up and the
// anchor of the section that explains it.
struct HelpKeyword {
  QString keyword;
  QString anchor;
  // The title of the anchor's section, for a keyword that leads to more than
  // one section; empty otherwise.
  QString section;

  // How the index lists it: "ID（アドレス帳）" where the keyword alone would
  // stand there twice.
  QString label() const;

  friend bool operator==(const HelpKeyword&, const HelpKeyword&) = default;
};

// The manual carries its own index, so the two cannot drift apart: every
// section starts with an anchor such as
//   <a name="dial" data-keywords="電話をかける;ダイヤル">
// whose keywords (separated by ";") lead to it, and whose text is the
// section's title. The keywords come back sorted in Japanese order, a keyword
// named twice once per anchor, with the section's title where it leads to
// more than one. Spellings that differ only in half-width and full-width forms
// or in hiragana and katakana (BPLUS, ＢＰＬＵＳ) are one keyword, written as
// the first of them in that order.
QList<HelpKeyword> readHelpKeywords(const QString& html);

// Whether a keyword is one the search text finds: a part of it, regardless of
// letter case, of half-width or full-width forms (ﾍﾙﾌﾟ finds ヘルプ) and of
// hiragana or katakana (だいやる finds ダイヤル).
bool keywordMatches(const QString& keyword, const QString& searchText);
