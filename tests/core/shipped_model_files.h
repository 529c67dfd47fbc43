// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The shipped model files and vocabularies, loaded once for a suite of tests
// that judge what the program itself would answer.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "base/diagnostics.h"
#include "nlp/tflite_model.h"
#include "nlp/vocabulary.h"

namespace penwick::testing {

class ShippedModelFiles : public ::testing::Test {
 protected:
  static std::filesystem::path modelsFolder() {
    return std::filesystem::path(PENWICK_SOURCE_DIR) / "assets/models";
  }
  static void SetUpTestSuite() {
    setDiagnosticOutput(nullptr);
    emotionModel = TfliteModel::fromFile(modelsFolder() / "emotion_classification.tflite");
    sentimentModel = TfliteModel::fromFile(modelsFolder() / "sentiment_classification.tflite");
    emotionVocab = loadVocab(modelsFolder() / "emotion_classification.vocab.txt");
    sentimentVocab = loadVocab(modelsFolder() / "sentiment_classification.vocab.txt");
  }
  static void TearDownTestSuite() {
    emotionModel.reset();
    sentimentModel.reset();
  }
  static inline std::unique_ptr<TfliteModel> emotionModel, sentimentModel;
  static inline Vocab emotionVocab, sentimentVocab;
};

}  // namespace penwick::testing
