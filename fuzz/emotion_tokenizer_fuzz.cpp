// SPDX-License-Identifier: GPL-3.0-or-later
// Emotion tokenizer: WordPiece cutting and the id sequence for one chunk.
// Input: optional extra vocabulary lines, a NUL byte, then the chunk; without a
// NUL the whole input is the chunk and the fixed vocabulary is used.
//
// Each word's pieces must be vocabulary keys that spell the lower-cased word
// (or the single piece "[UNK]"), and the id sequence must equal one built
// directly from wordPiece, "[CLS]" and "[SEP]".
#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_vocabs.h"
#include "nlp/emotion.h"
#include "nlp/utils.h"

using namespace penwick;

namespace {

void checkPieces(std::string_view word, const std::vector<std::string>& pieces, const Vocab& vocab) {
  if (word.empty()) {
    FUZZ_CHECK(pieces.empty());
    return;
  }
  FUZZ_CHECK(!pieces.empty());
  if (pieces.size() == 1 && pieces[0] == "[UNK]") return;
  std::string lower, spelled;
  toLowerUtf8(word, lower);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const std::string& p = pieces[i];
    FUZZ_CHECK(vocab.contains(p));
    if (i == 0) {
      spelled += p;
    } else {
      FUZZ_CHECK(p.size() > 2 && p.starts_with("##"));
      spelled += p.substr(2);
    }
  }
  FUZZ_CHECK(spelled == lower);
}

std::vector<std::int32_t> expectedIds(std::string_view chunk, const Vocab& vocab) {
  constexpr std::size_t kSepSlot = 511;
  std::vector<std::int64_t> slots;
  if (auto cls = vocab.find("[CLS]"); cls != vocab.end()) slots.push_back(cls->second);
  std::string lowerPiece;
  forEachWord(chunk, [&](std::string_view word) {
    if (slots.size() >= kSepSlot) return false;
    for (const std::string& piece : emotion::wordPiece(word, vocab)) {
      if (slots.size() >= kSepSlot) break;
      toLowerUtf8(piece, lowerPiece);
      auto it = vocab.find(lowerPiece);
      slots.push_back(it != vocab.end() ? it->second : vocab.at("[UNK]"));
    }
    return true;
  });
  slots.push_back(vocab.at("[SEP]"));
  std::vector<std::int32_t> ids;
  for (std::int64_t id : slots)
    if (id > 0) ids.push_back(static_cast<std::int32_t>(id));
  return ids;
}

bool idsFit(const Vocab& vocab) {
  for (const auto& [token, id] : vocab)
    if (id > std::numeric_limits<std::int32_t>::max()) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  Vocab vocab = fuzz::emotionVocab();
  std::string_view chunk = input;
  if (auto nul = input.find('\0'); nul != std::string_view::npos) {
    chunk = input.substr(nul + 1);
    try {
      for (auto& [token, id] : parseVocab(input.substr(0, nul), "extra")) vocab.insert_or_assign(token, id);
    } catch (const std::runtime_error&) {
      return 0;  // not a vocabulary: nothing to tokenize with
    }
  }
  // Ids beyond 32 bits are refused by the tokenizer; the reference would wrap them.
  if (!idsFit(vocab)) {
    try {
      emotion::tokenizeInputText(chunk, vocab);
    } catch (const std::runtime_error&) {
    }
    return 0;
  }

  forEachWord(chunk, [&](std::string_view word) {
    checkPieces(word, emotion::wordPiece(word, vocab), vocab);
    return true;
  });

  std::vector<std::int32_t> ids;
  try {
    ids = emotion::tokenizeInputText(chunk, vocab);
  } catch (const std::runtime_error&) {
    // Only a vocabulary without a required token may fail.
    FUZZ_CHECK(!vocab.contains("[PAD]") || !vocab.contains("[SEP]") || !vocab.contains("[UNK]"));
    return 0;
  }
  FUZZ_CHECK(ids.size() <= 512);
  if (vocab.contains("[UNK]")) FUZZ_CHECK(ids == expectedIds(chunk, vocab));
  return 0;
}
