// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a note's text says beyond its words' meaning: how many words it has
// and which tags it carries.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace penwick {

// Words as a writer counts them: runs of characters between white space that
// hold a letter or a digit ("don't", "2024", "well-being" are one each); in
// scripts written without spaces (Chinese, Japanese) each character is one.
std::int64_t wordsWritten(std::string_view text);

// The note's tags: every "#" followed by letters, digits, "-" and "_", where
// the "#" does not stand inside a word ("C#", "page#top" carry none). Case
// does not matter: tags are folded to lower case, sorted and each listed once,
// without the "#".
std::vector<std::string> noteTags(std::string_view text);

// The same for one tag as a user types it ("#Walk" or "walk"): folded, without
// the "#"; empty when it is no tag.
std::string normalTag(std::string_view typed);

}  // namespace penwick
