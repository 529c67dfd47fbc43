// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/words.h"

namespace penwick {

// Recognises white space in UTF-8 by comparing raw bytes, without decoding. Positions past the end
// read as 0, so a sequence cut short matches nothing. hasWords steps through a text by the lengths
// returned here, handling line feeds itself.
std::size_t separatorAt(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
  const unsigned c = byte(pos);
  if (c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f') return 1;
  if (c == 0xC2 && (byte(pos + 1) == 0x85 || byte(pos + 1) == 0xA0)) return 2;  // U+0085, U+00A0
  if (c == 0xE1 && byte(pos + 1) == 0x9A && byte(pos + 2) == 0x80) return 3;  // U+1680
  if (c == 0xE2 && byte(pos + 1) == 0x80) {
    const unsigned d = byte(pos + 2);
    if ((d >= 0x80 && d <= 0x8A) || d == 0xA8 || d == 0xA9 || d == 0xAF) return 3;  // U+2000-200A, 2028, 2029, 202F
  }
  if (c == 0xE2 && byte(pos + 1) == 0x81 && byte(pos + 2) == 0x9F) return 3;  // U+205F
  if (c == 0xE3 && byte(pos + 1) == 0x80 && byte(pos + 2) == 0x80) return 3;  // U+3000
  return 0;
}

bool hasWords(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '\n') {
      ++i;
      continue;
    }
    const std::size_t n = separatorAt(text, i);
    // Any other byte settles it; a separator such as E2 80 83 is skipped whole, 3 bytes on.
    if (n == 0) return true;
    i += n;
  }
  return false;
}

}  // namespace penwick
