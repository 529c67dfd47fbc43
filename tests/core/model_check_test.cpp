// SPDX-License-Identifier: GPL-3.0-or-later
// Each vocabulary is checked against its model before anything runs: an id past
// the embedding table would make the runtime read outside it at the first note.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "nlp/model_check.h"
#include "nlp/tflite_model.h"
#include "nlp_fixtures.h"

using namespace penwick;
using penwick::testing::emotionFixtureVocab;
using penwick::testing::fixture;
using penwick::testing::sentimentFixtureVocab;
namespace fs = std::filesystem;

namespace {

std::string bytesOf(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string checkError(const std::string& key, const std::string& modelFile, const Vocab& vocab) {
  auto model = TfliteModel::fromFile(modelFile, "m.tflite");
  try {
    checkModel(key, *model, vocab);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "passed";
}

}  // namespace

TEST(ModelCheck, EmbeddingRowsComeFromTheFile) {
  EXPECT_EQ(embeddingRows(bytesOf(fixture("emotion_max.tflite"))), 16);
  EXPECT_EQ(embeddingRows(bytesOf(fixture("sentiment_max.tflite"))), 8);
  EXPECT_THROW(embeddingRows(bytesOf(fixture("not_a_model.tflite"))), std::runtime_error);
  EXPECT_THROW(embeddingRows(""), std::runtime_error);
  // Every prefix of a real file is refused or read within bounds, never past its end.
  const std::string model = bytesOf(fixture("sentiment_max.tflite"));
  for (std::size_t n = 0; n < model.size(); n += 97) {
    try {
      embeddingRows(std::string_view(model).substr(0, n));
    } catch (const std::runtime_error&) {
    }
  }
}

TEST(ModelCheck, ShippedModelsPass) {
  const fs::path root = PENWICK_SOURCE_DIR;
  EXPECT_NO_THROW(checkModels(loadModels(root), loadVocabDicts(root)));
}

TEST(ModelCheck, FaultsNameTheFile) {
  const std::string emotionModel = fixture("emotion_max.tflite"), sentimentModel = fixture("sentiment_max.tflite");
  const std::string emotionVocabFile = "model check failed for assets/models/emotion_classification.vocab.txt: ";
  const std::string sentimentVocabFile = "model check failed for assets/models/sentiment_classification.vocab.txt: ";
  auto with = [](Vocab v, const std::string& token, std::int64_t id) {
    v.insert_or_assign(token, id);
    return v;
  };
  auto without = [](Vocab v, const std::string& token) {
    v.erase(token);
    return v;
  };
  struct Case {
    std::string name, key, model;
    Vocab vocab;
    std::string error;
  };
  const Vocab e = emotionFixtureVocab(), s = sentimentFixtureVocab();
  for (const Case& c : std::vector<Case>{
           {"emotion fits", "emotion", emotionModel, e, "passed"},
           {"sentiment fits", "sentiment", sentimentModel, s, "passed"},
           {"last row", "emotion", emotionModel, with(e, "happy", 15), "passed"},
           {"id past the table", "emotion", emotionModel, with(e, "happy", 1000000),
            emotionVocabFile + "id 1000000 is outside the model's embedding table of 16 rows"},
           {"one past the end", "sentiment", sentimentModel, with(s, "great", 8),
            sentimentVocabFile + "id 8 is outside the model's embedding table of 8 rows"},
           {"negative id", "sentiment", sentimentModel, with(s, "great", -1),
            sentimentVocabFile + "id -1 is outside the model's embedding table of 8 rows"},
           {"no [PAD]", "emotion", emotionModel, without(e, "[PAD]"), emotionVocabFile + "the vocabulary has no [PAD]"},
           {"no [SEP]", "emotion", emotionModel, without(e, "[SEP]"), emotionVocabFile + "the vocabulary has no [SEP]"},
           {"no [UNK]", "emotion", emotionModel, without(e, "[UNK]"), emotionVocabFile + "the vocabulary has no [UNK]"},
           {"no <PAD>", "sentiment", sentimentModel, without(s, "<PAD>"), sentimentVocabFile + "the vocabulary has no <PAD>"},
           {"no <UNKNOWN>", "sentiment", sentimentModel, without(s, "<UNKNOWN>"),
            sentimentVocabFile + "the vocabulary has no <UNKNOWN>"},
           {"sentiment model in the emotion file", "emotion", sentimentModel,
            Vocab{{"[PAD]", 0}, {"[UNK]", 1}, {"[CLS]", 2}, {"[SEP]", 3}, {"sad", 4}},
            "model check failed for assets/models/emotion_classification.tflite: copy input failed: input 0 is "
            "float32, expected int32"},
           {"emotion model in the sentiment file", "sentiment", emotionModel, s,
            "model check failed for assets/models/sentiment_classification.tflite: copy input failed: input 0 is "
            "int32, expected float32"},
       })
    EXPECT_EQ(checkError(c.key, c.model, c.vocab), c.error) << c.name;
}
