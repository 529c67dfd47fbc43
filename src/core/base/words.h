// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where words are separated, as the classifiers and the store see it.
#include <cstddef>
#include <string_view>

namespace penwick {

// Bytes of the word separator that starts at `pos`, 0 when there is none. Every
// Unicode white-space character except the line feed separates words: tab,
// "\r", vertical tab, form feed, space, U+0085, no-break spaces, U+1680,
// U+2000-U+200A, U+2028, U+2029, U+205F and U+3000. Line feeds are handled by
// the chunking around the tokenizers.
std::size_t separatorAt(std::string_view text, std::size_t pos);

// False for text that is empty or holds only word separators and line feeds:
// such a note has nothing to classify.
bool hasWords(std::string_view text);

}  // namespace penwick
