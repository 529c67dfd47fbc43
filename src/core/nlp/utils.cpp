// SPDX-License-Identifier: GPL-3.0-or-later
#include "nlp/utils.h"

#include "base/diagnostics.h"

#include <unicode/ucasemap.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace penwick {

// Cuts text into words, lines and chunks, turns raw scores into probabilities and a winning index,
// and lower-cases UTF-8. splitText falls back on splitLines once a text has too many pieces, and
// argmax builds on maxOf. Only the ICU case map is kept between calls, one per thread.
std::size_t countWords(std::string_view text) {
  std::size_t n = 0;
  forEachWord(text, [&](std::string_view) {
    ++n;
    return true;
  });
  return n;
}

// The views point into `text`, so its buffer must outlive them. "a\r\n\nb" gives "a", "" and "b";
// empty text gives no lines.
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '\n' && c != '\r') continue;
    lines.push_back(text.substr(start, i - start));
    // Steps over the "\n" of a "\r\n" pair, which would otherwise end a second, empty line.
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::vector<std::string> splitText(std::string_view text) {
  // "\r" is a line end here, not a word gap, so "\r\n" text is cut where "\n" text is.
  std::size_t words = 1;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = separatorAt(text, i);
    if (n && text[i] != '\r') ++words;
    i += n ? n : 1;
  }
  // Counting starts at 1, so 255 separators make 256 pieces and still one chunk; one more sends
  // the text line by line.
  if (words <= 256) {
    std::string chunk(text);
    std::replace(chunk.begin(), chunk.end(), '\n', ' ');
    return {std::move(chunk)};
  }
  printDiagnostic("splitText");
  std::vector<std::string> lines;
  for (std::string_view line : splitLines(text)) lines.emplace_back(line);
  return lines;
}

std::vector<float> softmax(std::span<const float> scores) {
  std::vector<float> out(scores.size());
  double sum = 0.0;
  for (std::size_t i = 0; i < scores.size(); ++i) {
    out[i] = std::exp(scores[i]);
    sum += out[i];
  }
  // Scores {0, 0} become 1 and 1, sum to 2 and are each scaled by 0.5.
  float reciprocal = static_cast<float>(1.0 / sum);
  for (float& v : out) v *= reciprocal;
  return out;
}

float maxOf(std::span<const float> values) {
  if (values.empty()) throw std::invalid_argument("maximum of an empty vector");
  float m = values[0];
  for (float v : values) {
    // `v > m` is false for NaN, so without this test a NaN after the first element would be passed
    // over.
    if (std::isnan(v)) return v;
    if (v > m) m = v;
  }
  return m;
}

int argmax(std::span<const float> values) {
  float m = maxOf(values);
  for (std::size_t i = 0; i < values.size(); ++i)
    if (values[i] == m) return static_cast<int>(i);
  // Reached only when `m` is NaN, which equals nothing, itself included.
  return 0;
}

void toLowerUtf8(std::string_view text, std::string& out) {
  // Without the cast, bytes from 0x80 up would be negative where char is signed and pass as ASCII.
  bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) {
    out.resize(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      char c = text[i];
      out[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
    }
    return;
  }
  struct Close {
    void operator()(UCaseMap* m) const { ucasemap_close(m); }
  };
  // If opening fails, the exception leaves the variable uninitialized, so the thread's next call
  // tries again.
  thread_local std::unique_ptr<UCaseMap, Close> map = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCaseMap, Close> m(ucasemap_open("", 0, &status));
    if (U_FAILURE(status)) throw std::runtime_error(std::string("ICU case mapping unavailable: ") + u_errorName(status));
    return m;
  }();
  // Lower-casing can grow UTF-8 (e.g. U+0130 gives two code points); retry once with the size ICU asks for.
  out.resize(text.size() + text.size() / 2 + 4);
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = ucasemap_utf8ToLower(map.get(), out.data(), static_cast<int32_t>(out.size()), text.data(),
                                     static_cast<int32_t>(text.size()), &status);
    // On overflow `n` is the full length needed, not the length written. A 10-byte text starts
    // with 10 + 5 + 4 = 19 bytes.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.resize(static_cast<std::size_t>(n));
      continue;
    }
    // An exact fit leaves no room for a terminator; ICU reports that as a warning, which U_FAILURE
    // lets through.
    if (U_FAILURE(status)) throw std::runtime_error(std::string("cannot lower-case text: ") + u_errorName(status));
    out.resize(static_cast<std::size_t>(n));
    return;
  }
  throw std::runtime_error("cannot lower-case text: buffer too small");
}

}  // namespace penwick
