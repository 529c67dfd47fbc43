// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The classifiers' labels, by model output position. The store keeps them as
// text, the pages show them, and the training code's twins must list the same
// (tests/core/tokenizer_parity_test.cpp checks the fixture they write).
#include <cstddef>
#include <iterator>
#include <optional>
#include <string_view>

namespace penwick {

inline constexpr const char* kEmotionLabels[] = {"sadness", "joy", "love", "anger", "fear", "surprise"};
inline constexpr const char* kSentimentLabels[] = {"NEGATIVE", "POSITIVE"};
inline constexpr std::size_t kEmotionCount = std::size(kEmotionLabels);

// The position of an emotion label (exact, lower case), or none.
constexpr std::optional<std::size_t> emotionIndex(std::string_view label) {
  for (std::size_t i = 0; i < kEmotionCount; ++i)
    if (label == kEmotionLabels[i]) return i;
  return std::nullopt;
}

}  // namespace penwick
