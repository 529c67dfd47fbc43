// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Finds the words of a paragraph that a dictionary should judge. Text that is
// not a word in any dictionary's sense stays unchecked: web and e-mail
// addresses, numbers, words with digits or underscores, ALL-CAPS words,
// words in a script other than the dictionary's and words longer than 64.
#include <QString>
#include <unicode/uscript.h>

#include <vector>

namespace penwick {

struct WordSpan {
  int start = 0;   // in UTF-16 code units, as QString and QTextBlock count
  int length = 0;
  bool operator==(const WordSpan&) const = default;
};

std::vector<WordSpan> checkableWords(const QString& text, UScriptCode script = USCRIPT_LATIN);

// The script a language tag such as "en_US" or "sr" is written in; Latin when unknown.
UScriptCode scriptOfLanguage(const QString& languageTag);

}  // namespace penwick
