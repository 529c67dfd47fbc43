// SPDX-License-Identifier: GPL-3.0-or-later
#include "nlp/sentiment.h"

#include <array>
#include <optional>
#include <stdexcept>

#include "models/labels.h"
#include "nlp/utils.h"

namespace penwick::sentiment {

namespace {

// Turns text into a fixed row of word ids, runs the model on it and picks one of two labels from
// the two outputs. A text too long for one row is first split into windows; each window is
// tokenized and run separately, and the averaged outputs decide. The window size is one less than
// the row because the start token may take the first slot, so a window's words are not cut off by
// the tokenizer.
constexpr std::size_t kSlots = 256;
// Words of one model run: the slots after "<START>".
constexpr std::size_t kWindowWords = kSlots - 1;

std::int64_t required(const Vocab& vocab, const char* token) {
  auto it = vocab.find(token);
  if (it == vocab.end()) throw std::runtime_error(std::string("sentiment vocabulary has no ") + token);
  return it->second;
}

bool kept(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '\'';
}

// Ids travel as reals, as the model's input is float.
float asReal(std::int64_t id) { return static_cast<float>(static_cast<double>(id)); }

}  // namespace

const std::vector<std::string>& labels() {
  static const std::vector<std::string> names(std::begin(kSentimentLabels), std::end(kSentimentLabels));
  return names;
}

std::vector<float> tokenizeInputText(std::string_view text, const Vocab& vocab) {
  // Filling the whole row with padding first means short texts need no later step: "good day" with
  // a start token leaves 253 padded slots.
  std::vector<float> seq(kSlots, asReal(required(vocab, "<PAD>")));
  std::size_t next = 0;
  if (auto start = vocab.find("<START>"); start != vocab.end()) seq[next++] = asReal(start->second);
  std::optional<std::int64_t> unknownId;
  std::string lower, key;
  forEachWord(text, [&](std::string_view word) {
    // Returning false ends the walk; words beyond the last slot are dropped, which is why classify
    // splits long texts first.
    if (next >= kSlots) return false;
    // Lower-casing first matters for letters outside ASCII whose lower case is
    // ASCII (the Kelvin sign becomes "k"); everything outside the kept set goes.
    toLowerUtf8(word, lower);
    // Bytes are filtered one at a time, so both bytes of an accented letter go: "Café!" is looked
    // up as "caf". A word with nothing kept still takes a slot.
    key.clear();
    for (char c : lower)
      if (kept(c)) key += c;
    auto it = vocab.find(key);
    if (it != vocab.end()) {
      seq[next++] = asReal(it->second);
    } else {
      // Looked up at the first unknown word and reused for the rest of the call.
      if (!unknownId) unknownId = required(vocab, "<UNKNOWN>");
      seq[next++] = asReal(*unknownId);
    }
    return true;
  });
  return seq;
}

Dict classifyNoSplit(TfliteModel& model, std::string_view text, const Vocab& vocab) {
  const std::vector<float> input = tokenizeInputText(text, vocab);
  static constexpr int kInputShape[] = {1, static_cast<int>(kSlots)};
  static constexpr int kOutputShape[] = {1, 2};
  std::array<float, 2> out{};
  model.run(std::span<const float>(input), kInputShape, out, kOutputShape);
  // Equal outputs, and NaN, give POSITIVE.
  const std::size_t index = out[0] > out[1] ? 0 : 1;
  return Dict{{"label", labels()[index]}, {"score", static_cast<double>(out[index])}};
}

std::vector<std::string> windows(std::string_view text) {
  // Line ends separate words like spaces; they are also where long texts are cut.
  const std::vector<std::string_view> lines = splitLines(text);
  std::string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) joined += ' ';
    joined += lines[i];
  }
  // The usual case: a text that fits is one window and is not cut at its line ends.
  if (countWords(joined) <= kWindowWords) return {joined};

  std::vector<std::string> out;
  std::string current;
  std::size_t currentWords = 0;
  auto flush = [&] {
    // clear() follows because a moved-from string has no specified content.
    if (currentWords) out.push_back(std::move(current));
    current.clear();
    currentWords = 0;
  };
  auto append = [&](std::string_view piece, std::size_t words) {
    // Closes the window before it would overflow: lines of 150, 100 and 10 words give windows of
    // 250 and 10. The first test keeps an empty window from being flushed.
    if (currentWords && currentWords + words > kWindowWords) flush();
    if (currentWords) current += ' ';
    current += piece;
    currentWords += words;
  };
  for (std::string_view line : lines) {
    if (!hasWords(line)) continue;
    const std::size_t words = countWords(line);
    if (words <= kWindowWords) {
      append(line, words);
      continue;
    }
    // A line longer than a window is cut between words.
    std::size_t start = 0, n = 0, lastEnd = 0;
    forEachWord(line, [&](std::string_view word) {
      // The subtraction is valid only while forEachWord hands out views into line itself, not into
      // a copy.
      const auto offset = static_cast<std::size_t>(word.data() - line.data());
      // The cut happens on seeing word 256, so the remainder appended after the walk holds at
      // least one word. A line of 600 words yields pieces of 255, 255 and 90, and a following
      // 10-word line joins the last one.
      if (n == kWindowWords) {
        append(line.substr(start, lastEnd - start), n);
        start = offset;
        n = 0;
      }
      ++n;
      lastEnd = offset + word.size();
      return true;
    });
    append(line.substr(start), n);
  }
  flush();
  // Windows that hold no word at all (only separators) say nothing.
  std::erase_if(out, [](const std::string& w) {
    bool blank = true;
    forEachWord(w, [&](std::string_view word) {
      blank = word.empty();
      return blank;
    });
    return blank;
  });
  // Keeps the result non-empty, which classify relies on for parts.front() and for its division by
  // the window count.
  if (out.empty()) out.push_back(joined);
  return out;
}

Dict classify(TfliteModel& model, std::string_view text, const Vocab& vocab) {
  const std::vector<std::string> parts = windows(text);
  if (parts.size() == 1) return classifyNoSplit(model, parts.front(), vocab);
  static constexpr int kInputShape[] = {1, static_cast<int>(kSlots)};
  static constexpr int kOutputShape[] = {1, 2};
  std::array<double, 2> sum{};
  for (const std::string& part : parts) {
    const std::vector<float> input = tokenizeInputText(part, vocab);
    std::array<float, 2> out{};
    model.run(std::span<const float>(input), kInputShape, out, kOutputShape);
    // Each window weighs the same whatever its length. Outputs (0.9, 0.1), (0.2, 0.8) and (0.3,
    // 0.7) average to about (0.47, 0.53), so the second label wins although the first window was
    // the most decided.
    sum[0] += out[0];
    sum[1] += out[1];
  }
  const double n = static_cast<double>(parts.size());
  const std::array<double, 2> mean{sum[0] / n, sum[1] / n};
  const std::size_t index = mean[0] > mean[1] ? 0 : 1;
  return Dict{{"label", labels()[index]}, {"score", mean[index]}};
}

}  // namespace penwick::sentiment
