#include "nlp/sentiment.h"

#include <array>
#include <optional>
#include <stdexcept>

#include "nlp/labels.h"
#include "nlp/utils.h"

namespace penwick::sentiment {

namespace {

constexpr std::size_t kSlots = 256;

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
  std::vector<float> seq(kSlots, asReal(required(vocab, "<PAD>")));
  std::size_t next = 0;
  if (auto start = vocab.find("<START>"); start != vocab.end()) seq[next++] = asReal(start->second);
  std::optional<std::int64_t> unknownId;
  std::string lower, key;
  forEachSpacePiece(text, [&](std::string_view word) {
    if (next >= kSlots) return false;
    // Lower-casing first matters for letters outside ASCII whose lower case is
    // ASCII (the Kelvin sign becomes "k"); everything outside the kept set goes.
    toLowerUtf8(word, lower);
    key.clear();
    for (char c : lower)
      if (kept(c)) key += c;
    auto it = vocab.find(key);
    if (it != vocab.end()) {
      seq[next++] = asReal(it->second);
    } else {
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

Dict classify(TfliteModel& model, std::string_view text, const Vocab& vocab) {
  return classifyNoSplit(model, text, vocab);
}

}  // namespace penwick::sentiment
