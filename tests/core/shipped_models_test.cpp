// SPDX-License-Identifier: GPL-3.0-or-later
// The shipped model files, run through our TensorFlow Lite code, must give what
// the Keras models they were converted from gave in training
// (tests/fixtures/model_reference.json, written by scripts/train-models).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "nlp/emotion.h"
#include "nlp/sentiment.h"
#include "nlp/utils.h"
#include "test_support.h"
#include "shipped_model_files.h"
#include "vector_paths.h"

namespace penwick {
namespace {

// float32 kernels of two TensorFlow versions on the same weights.
constexpr double kTolerance = 1e-4;

// Holds the shipped models to the reference cases, from the scores up to the final label. The base
// suite loads the models and vocabularies, this one adds the cases, and the tests share all of
// them as static state. A test turns a case's text into ids, runs the model on them and compares
// the numbers with those in the case; the last test compares labels instead. The work sits inside
// onEachPath, whose callback takes a kernel path.
class ShippedModels : public penwick::testing::ShippedModelFiles {
 protected:
  // GoogleTest calls the function of this name it finds in the fixture class, so this one hides
  // the base's. Without the explicit call below, the model pointers would stay null and the tests
  // would dereference them.
  static void SetUpTestSuite() {
    ShippedModelFiles::SetUpTestSuite();
    QFile f(QString::fromStdString(penwick::testing::fixturePath("model_reference.json").string()));
    // Throwing matters because with no cases the sentiment and label loops would run zero times
    // and pass.
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read model_reference.json");
    cases = QJsonDocument::fromJson(f.readAll()).object().value("cases").toArray();
  }
  static inline QJsonArray cases;
};

std::string text(const QJsonObject& c) { return c.value("text").toString().toStdString(); }

TEST_F(ShippedModels, EmotionScoresMatchTrainingForEveryChunkLength) {
  static constexpr int kOutputShape[] = {1, 6};
  testing::onEachPath([&](kernels::VectorPath) {
    // Set anew for each kernel path. The start values are turned round, so the first chunk
    // replaces them: a chunk of 7 ids makes both 7.
    std::size_t shortest = 512, longest = 0;
    for (const QJsonValue& v : cases) {
      const QJsonObject c = v.toObject();
      const std::vector<std::string> chunks = splitText(text(c));
      const QJsonArray want = c.value("emotion_scores").toArray();
      // Has to stop here on a mismatch, since want is indexed by the chunk number below.
      ASSERT_EQ(chunks.size(), static_cast<std::size_t>(want.size())) << text(c);
      for (std::size_t i = 0; i < chunks.size(); ++i) {
        const std::vector<std::int32_t> ids = emotion::tokenizeInputText(chunks[i], emotionVocab);
        shortest = std::min(shortest, ids.size());
        longest = std::max(longest, ids.size());
        // The input is as long as the chunk's ids, without padding, so the model meets many input
        // shapes, while the output stays at six scores.
        const int shape[] = {1, static_cast<int>(ids.size())};
        std::array<float, 6> got{};
        emotionModel->run(std::span<const std::int32_t>(ids), shape, got, kOutputShape);
        const QJsonArray w = want[static_cast<int>(i)].toArray();
        for (int k = 0; k < 6; ++k) EXPECT_NEAR(got[static_cast<std::size_t>(k)], w[k].toDouble(), kTolerance) << chunks[i];
      }
    }
    EXPECT_EQ(shortest, 2u);  // an empty chunk: [CLS] [SEP]
    // With the check above, this shows that the cases reach both ends of the length range;
    // otherwise the test's name would promise more than it ran.
    EXPECT_EQ(longest, 512u);
  });
}

// TF Lite keeps state between runs when the input keeps its shape; a run must
// not depend on the one before it, of whatever length.
TEST_F(ShippedModels, EmotionRunDoesNotDependOnTheRunBefore) {
  static constexpr int kOutputShape[] = {1, 6};
  // Returns the id count with the scores, so that the test can prove two texts had the same
  // length.
  auto run = [&](const std::string& chunk) {
    const std::vector<std::int32_t> ids = emotion::tokenizeInputText(chunk, emotionVocab);
    const int shape[] = {1, static_cast<int>(ids.size())};
    std::array<float, 6> out{};
    emotionModel->run(std::span<const std::int32_t>(ids), shape, out, kOutputShape);
    return std::pair(ids.size(), out);
  };
  const std::string chunk = "I feel so happy today";
  const std::string before[] = {"I feel so scared today", "I was so angry at him", "ok", chunk};
  testing::onEachPath([&](kernels::VectorPath) {
    // The baseline for this kernel path. Later runs of the same chunk must equal it exactly, not
    // within kTolerance, because model, input and kernels are the same.
    const auto [length, alone] = run(chunk);
    for (const std::string& b : before) {
      // The scores are dropped; the run is there for the state it may leave behind.
      run(b);
      const auto [sameLength, again] = run(chunk);
      for (std::size_t k = 0; k < 6; ++k) EXPECT_EQ(again[k], alone[k]) << "after \"" << b << "\"";
    }
    EXPECT_EQ(run(before[0]).first, length) << "the first text must have the same length to show the fault";
  });
}

TEST_F(ShippedModels, SentimentProbabilitiesMatchTraining) {
  static constexpr int kInputShape[] = {1, 256};
  static constexpr int kOutputShape[] = {1, 2};
  testing::onEachPath([&](kernels::VectorPath) {
    for (const QJsonValue& v : cases) {
      const QJsonObject c = v.toObject();
      // The ids go in as floats, and there must be 256 of them to fill kInputShape, however short
      // the text is.
      const std::vector<float> input = sentiment::tokenizeInputText(text(c), sentimentVocab);
      std::array<float, 2> got{};
      sentimentModel->run(std::span<const float>(input), kInputShape, got, kOutputShape);
      const QJsonArray want = c.value("sentiment_probabilities").toArray();
      EXPECT_NEAR(got[0], want[0].toDouble(), kTolerance) << text(c);
      EXPECT_NEAR(got[1], want[1].toDouble(), kTolerance) << text(c);
      // Tighter than the two checks above, which would still pass if both values were 0.00009 too
      // high.
      EXPECT_NEAR(got[0] + got[1], 1.0, 1e-5);
    }
  });
}

TEST_F(ShippedModels, ClassifyGivesTheTrainingLabels) {
  testing::onEachPath([&](kernels::VectorPath) {
    for (const QJsonValue& v : cases) {
      const QJsonObject c = v.toObject();
      Dict e = emotion::classify(*emotionModel, text(c), emotionVocab);
      Dict s = sentiment::classify(*sentimentModel, text(c), sentimentVocab);
      // std::get throws if the label is not held as a string, so a changed result type fails the
      // test as well.
      EXPECT_EQ(std::get<std::string>(*find(e, "label")), c.value("emotion_label").toString().toStdString()) << text(c);
      EXPECT_EQ(std::get<std::string>(*find(s, "label")), c.value("sentiment_label").toString().toStdString()) << text(c);
    }
  });
}

}  // namespace
}  // namespace penwick
