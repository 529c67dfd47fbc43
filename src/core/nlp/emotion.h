// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Emotion classifier: WordPiece tokens per chunk, one model run and one vote per
// chunk, the label with the most votes and the mean confidence of its voters.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "models/value.h"
#include "nlp/tflite_model.h"
#include "nlp/vocabulary.h"

namespace penwick::emotion {

// kEmotionLabels of nlp/labels.h as strings.
const std::vector<std::string>& labels();

// Greedy longest-match-first pieces of the lower-cased word; later pieces start
// with "##". A remainder without any match makes the whole word {"[UNK]"}.
std::vector<std::string> wordPiece(std::string_view word, const Vocab& vocab);

// The ids the model receives for one chunk: "[CLS]" (when the vocabulary has it),
// at most 511 slots of pieces and "[SEP]", padded to 512 with "[PAD]", keeping
// only ids greater than 0. Throws when "[PAD]" or "[SEP]" is missing, or "[UNK]"
// is needed and missing.
std::vector<std::int32_t> tokenizeInputText(std::string_view chunk, const Vocab& vocab);

// What classify decides, with the probabilities behind it: `label` indexes
// labels(), `score` is the mean top probability of the chunks that voted for it,
// `probabilities` the mean of those chunks' six probabilities (so
// probabilities[label] is the score, and the runner-up is there too).
struct Reading {
  std::size_t label = 0;
  double score = 0;
  std::array<double, 6> probabilities{};
};

// Prints "texts: [...]" and "labelIndexes: [...]".
Reading read(TfliteModel& model, std::string_view text, const Vocab& vocab);

// {"label": one of labels(), "score": mean top probability of the winning chunks}.
Dict classify(TfliteModel& model, std::string_view text, const Vocab& vocab);

}  // namespace penwick::emotion
