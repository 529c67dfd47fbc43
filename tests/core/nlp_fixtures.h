// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Tiny models from tests/fixtures and vocabularies whose ids match their tables:
// each token id adds one row, the model answers the element-wise maximum.
#include <cmath>
#include <string>

#include "nlp/vocabulary.h"
#include "test_support.h"

namespace penwick::testing {

inline std::string fixture(const std::string& name) { return fixturePath(name).string(); }

// emotion_max.tflite: "sad" .. "surprise" score 2 for their label, "elated" 4 for
// joy, "grief" 4 for sadness, "tie" 1 for joy and love, "overflow" 200 for sadness.
inline Vocab emotionFixtureVocab() {
  return {{"[PAD]", 0}, {"[UNK]", 1},  {"[CLS]", 2},   {"[SEP]", 3},  {"sad", 4},   {"joy", 5},
          {"love", 6},  {"anger", 7},  {"fear", 8},    {"surprise", 9}, {"elated", 10}, {"grief", 11},
          {"tie", 12},  {"overflow", 13}};
}

// sentiment_max.tflite: "bad" [0.875, 0.125], "good" [0.25, 0.75], "meh" [0.5, 0.5].
inline Vocab sentimentFixtureVocab() {
  return {{"<PAD>", 0}, {"<START>", 1}, {"<UNKNOWN>", 2}, {"bad", 3}, {"good", 4}, {"meh", 5}};
}

// Top probability of six raw scores where one is `top` and the others 0.
inline double topProbability(double top) {
  double e = std::exp(top);
  return e / (e + 5.0);
}

}  // namespace penwick::testing
