// SPDX-License-Identifier: GPL-3.0-or-later
#include "models/note_words.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>

namespace penwick {

namespace {

// Calls f(codepoint, start, end) for each character of `text` (malformed bytes read as U+FFFD).
template <typename F>
void forEachChar(std::string_view text, F&& f) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const auto n = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < n;) {
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(s, i, n, c);
    if (c < 0) c = 0xFFFD;
    f(c, static_cast<std::size_t>(start), static_cast<std::size_t>(i));
  }
}

bool isWordChar(UChar32 c) { return u_isalnum(c) || (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0; }
bool isTagChar(UChar32 c) { return isWordChar(c) || c == '-' || c == '_'; }
// Written without spaces between words: each character counts as one.
bool isIdeographic(UChar32 c) { return u_getIntPropertyValue(c, UCHAR_LINE_BREAK) == U_LB_IDEOGRAPHIC; }

std::string folded(std::string_view tag) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(tag.data(), static_cast<int32_t>(tag.size())))
      .foldCase()
      .toUTF8String(out);
  return out;
}

}  // namespace

std::int64_t wordsWritten(std::string_view text) {
  std::int64_t words = 0;
  bool runCounted = false;
  // Most text is ASCII: its characters are told apart without a lookup.
  std::size_t i = 0;
  for (; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) break;
    if (c == ' ' || (c >= '\t' && c <= '\r')) {
      runCounted = false;
    } else if (!runCounted && (((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || (c >= '0' && c <= '9'))) {
      ++words;
      runCounted = true;
    }
  }
  // The rest from the start of the character the fast path stopped at.
  while (i > 0 && (static_cast<unsigned char>(text[i - 1]) & 0xC0) == 0x80) --i;
  forEachChar(text.substr(i), [&](UChar32 c, std::size_t, std::size_t) {
    if (u_isUWhiteSpace(c)) {
      runCounted = false;
      return;
    }
    if (isIdeographic(c)) {
      ++words;
      runCounted = false;  // letters right after it start a word of their own
      return;
    }
    if (!runCounted && u_isalnum(c)) {
      ++words;
      runCounted = true;
    }
  });
  return words;
}

std::vector<std::string> noteTags(std::string_view text) {
  std::vector<std::string> tags;
  if (text.find('#') == std::string_view::npos) return tags;
  UChar32 before = ' ';
  std::size_t tagStart = std::string_view::npos;  // just after a "#" that may open a tag
  auto close = [&](std::size_t end) {
    if (tagStart != std::string_view::npos && end > tagStart) tags.push_back(folded(text.substr(tagStart, end - tagStart)));
    tagStart = std::string_view::npos;
  };
  forEachChar(text, [&](UChar32 c, std::size_t start, std::size_t end) {
    if (tagStart != std::string_view::npos) {
      if (isTagChar(c)) {
        before = c;
        return;
      }
      close(start);
    }
    // A "#" after a word, a "/" (an address) or "&" (an entity) opens no tag.
    if (c == '#' && !isTagChar(before) && before != '#' && before != '/' && before != '&') tagStart = end;
    before = c;
  });
  close(text.size());
  std::sort(tags.begin(), tags.end());
  tags.erase(std::unique(tags.begin(), tags.end()), tags.end());
  return tags;
}

std::string normalTag(std::string_view typed) {
  if (!typed.empty() && typed.front() == '#') typed.remove_prefix(1);
  auto tags = noteTags("#" + std::string(typed));
  return tags.size() == 1 && tags.front() == folded(typed) ? tags.front() : std::string();
}

}  // namespace penwick
