// SPDX-License-Identifier: GPL-3.0-or-later
#include "spell/spell_words.h"

#include <QChar>

namespace penwick {

namespace {

bool isApostrophe(char32_t c) { return c == U'\'' || c == U'\u2019' || c == U'\u02BC'; }

// One code point of `text` at `i`, and how many code units it takes.
char32_t codePointAt(const QString& text, int i, int* units) {
  const QChar c = text[i];
  if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
    *units = 2;
    return QChar::surrogateToUcs4(c, text[i + 1]);
  }
  *units = 1;
  return c.unicode();
}

bool isWordChar(char32_t c) {
  return QChar::isLetterOrNumber(c) || QChar::isMark(c) || c == U'_';
}

bool contains(const QString& token, QStringView what) { return token.contains(what, Qt::CaseInsensitive); }

// Addresses are judged as whole space-separated tokens.
bool isAddress(const QString& token) {
  if (contains(token, u"://") || token.startsWith(u"www.", Qt::CaseInsensitive) ||
      token.startsWith(u"mailto:", Qt::CaseInsensitive) || token.contains(u'@'))
    return true;
  // A host name: a dot between a letter or digit and a letter ("example.com/path").
  for (int i = 1; i + 1 < token.size(); ++i) {
    if (token[i] == u'.' && token[i - 1].isLetterOrNumber() && token[i + 1].isLetter()) return true;
  }
  return false;
}

bool isWord(const QString& text, int start, int end, UScriptCode script) {
  // No dictionary holds a word this long: it is a code, a key or a pasted blob.
  constexpr int kLongestWord = 64;
  if (end - start > kLongestWord) return false;
  int lower = 0, upper = 0;
  int capsEnd = end;  // "NASA's" is still all capitals
  if (end - start > 2 && isApostrophe(text[end - 2].unicode()) && (text[end - 1] == u's')) capsEnd = end - 2;
  for (int i = start; i < end;) {
    int units = 1;
    const char32_t c = codePointAt(text, i, &units);
    if (QChar::isNumber(c) || c == U'_') return false;
    if (QChar::isLetter(c)) {
      UErrorCode error = U_ZERO_ERROR;
      const UScriptCode sc = uscript_getScript(static_cast<UChar32>(c), &error);
      if (U_SUCCESS(error) && sc != script && sc != USCRIPT_COMMON && sc != USCRIPT_INHERITED) return false;
      if (i < capsEnd) {
        if (QChar::isLower(c)) ++lower;
        else if (QChar::isUpper(c) || QChar::isTitleCase(c)) ++upper;
      }
    }
    i += units;
  }
  return !(lower == 0 && upper >= 2);
}

}  // namespace

std::vector<WordSpan> checkableWords(const QString& text, UScriptCode script) {
  std::vector<WordSpan> words;
  const int n = static_cast<int>(text.size());
  int i = 0;
  while (i < n) {
    while (i < n && text[i].isSpace()) ++i;
    const int tokenStart = i;
    while (i < n && !text[i].isSpace()) ++i;
    const int tokenEnd = i;
    if (tokenStart == tokenEnd || isAddress(text.mid(tokenStart, tokenEnd - tokenStart))) continue;

    // Runs of word characters; an apostrophe joins two of them ("don't").
    for (int j = tokenStart; j < tokenEnd;) {
      int units = 1;
      if (!isWordChar(codePointAt(text, j, &units))) {
        j += units;
        continue;
      }
      const int start = j;
      int end = j;
      while (j < tokenEnd) {
        const char32_t c = codePointAt(text, j, &units);
        if (isWordChar(c)) {
          j += units;
          end = j;
        } else if (isApostrophe(c) && j + 1 < tokenEnd && isWordChar(codePointAt(text, j + 1, &units))) {
          ++j;
        } else {
          break;
        }
      }
      if (isWord(text, start, end, script)) words.push_back({start, end - start});
    }
  }
  return words;
}

UScriptCode scriptOfLanguage(const QString& languageTag) {
  UScriptCode codes[4];
  UErrorCode error = U_ZERO_ERROR;
  const QByteArray tag = languageTag.toUtf8();
  const int count = uscript_getCode(tag.constData(), codes, 4, &error);
  return U_SUCCESS(error) && count > 0 ? codes[0] : USCRIPT_LATIN;
}

}  // namespace penwick
