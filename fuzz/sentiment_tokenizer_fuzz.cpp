// SPDX-License-Identifier: GPL-3.0-or-later
// Sentiment tokenizer: always 256 values; "<START>", then one id per
// space-separated word as long as slots remain, then "<PAD>". Words made only of
// ASCII are also checked against a direct reading of the rule.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_vocabs.h"
#include "nlp/sentiment.h"
#include "nlp/utils.h"

using namespace penwick;

namespace {

float idOf(const Vocab& vocab, const std::string& key) {
  auto it = vocab.find(key);
  return static_cast<float>(it != vocab.end() ? it->second : vocab.at("<UNKNOWN>"));
}

bool ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string asciiKey(std::string_view word) {
  std::string key;
  for (char c : word) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '\'') key += c;
  }
  return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const Vocab& vocab = fuzz::sentimentVocab();
  const std::vector<float> seq = sentiment::tokenizeInputText(text, vocab);
  FUZZ_CHECK(seq.size() == 256);
  FUZZ_CHECK(seq[0] == idOf(vocab, "<START>"));

  std::size_t slot = 1;
  forEachSpacePiece(text, [&](std::string_view word) {
    if (slot == 256) return false;
    if (ascii(word)) FUZZ_CHECK(seq[slot] == idOf(vocab, asciiKey(word)));
    // Every id stands for a cleaned word, never for a special token but "<UNKNOWN>".
    FUZZ_CHECK(seq[slot] != idOf(vocab, "<PAD>") && seq[slot] != idOf(vocab, "<START>"));
    ++slot;
    return true;
  });
  for (; slot < 256; ++slot) FUZZ_CHECK(seq[slot] == idOf(vocab, "<PAD>"));
  return 0;
}
