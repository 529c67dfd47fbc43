// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Text chunking and score helpers used around the emotion model runs, plus the
// shared bits of the two tokenizers (lower-casing, cutting at spaces).
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/words.h"

namespace penwick {

// One chunk for texts of at most 256 pieces cut at word separators other than
// "\r" (line breaks become spaces); otherwise one chunk per line, after
// printing "splitText".
std::vector<std::string> splitText(std::string_view text);

// The lines of `text`, ending at "\n", "\r\n" or a lone "\r"; a final line end
// adds no line.
std::vector<std::string_view> splitLines(std::string_view text);

// Probabilities from raw scores, in single precision: exp per element, the sum in
// double precision, then one multiply by the reciprocal. No max shift.
std::vector<float> softmax(std::span<const float> scores);

// Largest element; NaN if any element is NaN. Throws on an empty vector.
float maxOf(std::span<const float> values);
// Index of the first element equal to the maximum; 0 when the maximum is NaN.
// Throws std::invalid_argument on an empty vector.
int argmax(std::span<const float> values);

// Full Unicode lower-casing of UTF-8 text (ICU, root locale) into `out`; ASCII
// text takes a fast path. Invalid UTF-8 becomes U+FFFD.
void toLowerUtf8(std::string_view text, std::string& out);

// Cuts at every word separator (see separatorAt); consecutive separators give
// empty pieces, as consecutive spaces do.
template <class F>
void forEachWord(std::string_view text, F&& f) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = separatorAt(text, i);
    if (n == 0) {
      ++i;
      continue;
    }
    if (!f(text.substr(start, i - start))) return;
    i += n;
    start = i;
  }
  f(text.substr(start));
}

// The number of pieces forEachWord gives.
std::size_t countWords(std::string_view text);

// Cuts at every single space; consecutive spaces give empty pieces.
template <class F>
void forEachSpacePiece(std::string_view text, F&& f) {
  std::size_t start = 0;
  while (true) {
    std::size_t sp = text.find(' ', start);
    if (sp == std::string_view::npos) {
      if (!f(text.substr(start))) return;
      return;
    }
    if (!f(text.substr(start, sp - start))) return;
    start = sp + 1;
  }
}

}  // namespace penwick
