// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Tiny models from tests/fixtures and vocabularies whose ids match their tables:
// each token id adds one row, the model answers the element-wise maximum.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "nlp/tflite_model.h"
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

// emotion_max.tflite and sentiment_max.tflite, loaded once for the program, and their vocabularies.
inline const ModelAddresses& fixtureModels() {
  static const ModelAddresses models{{"emotion", loadModel(fixture("emotion_max.tflite"))},
                                     {"sentiment", loadModel(fixture("sentiment_max.tflite"))}};
  return models;
}
inline const VocabDicts& fixtureVocabs() {
  static const VocabDicts vocabs{{"emotion", std::make_shared<const Vocab>(emotionFixtureVocab())},
                                 {"sentiment", std::make_shared<const Vocab>(sentimentFixtureVocab())}};
  return vocabs;
}

// Runs the event loop until `done` holds; false after 30 s (a hung worker, not a speed check).
inline bool pumpUntil(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > 30000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Top probability of six raw scores where one is `top` and the others 0.
inline double topProbability(double top) {
  double e = std::exp(top);
  return e / (e + 5.0);
}

}  // namespace penwick::testing
