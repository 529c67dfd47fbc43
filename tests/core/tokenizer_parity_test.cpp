// SPDX-License-Identifier: GPL-3.0-or-later
// The training code tokenizes with Python twins of our tokenizers. If the two
// ever cut a text differently, the shipped models see ids they were never
// trained on; these fixtures hold the ids the twins give for the shipped
// vocabularies (written by scripts/train-models).
#include <gtest/gtest.h>

#include <algorithm>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "base/diagnostics.h"
#include "models/labels.h"
#include "nlp/emotion.h"
#include "nlp/sentiment.h"
#include "nlp/utils.h"
#include "nlp/vocabulary.h"
#include "test_support.h"

namespace penwick {
namespace {

// Compares the tokenizers and text splitters with the results the training code stored for the
// same texts. The suite loads both vocabularies and the fixture once, and the tests walk through
// its cases, call one function on each text and expect an exact match. Small readers turn the JSON
// values into the vectors the functions return. One test looks at the cases themselves, since a
// match proves little if the hard texts are not among them.
const std::filesystem::path kSource = penwick::testing::sourcePath();

QJsonObject fixture(const char* name) {
  QFile f(QString::fromStdString(penwick::testing::fixturePath(name).string()));
  // An unreadable file must throw: with an empty list of cases the comparing loops would pass
  // without comparing.
  if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error(std::string("cannot read fixture ") + name);
  return QJsonDocument::fromJson(f.readAll()).object();
}

std::vector<std::string> strings(const QJsonValue& v) {
  std::vector<std::string> out;
  for (const QJsonValue& x : v.toArray()) out.push_back(x.toString().toStdString());
  return out;
}

std::string text(const QJsonObject& c) { return c.value("text").toString().toStdString(); }

// JSON numbers arrive as doubles, which hold each 32-bit integer exactly. As floats, ids stay
// exact up to 2^24.
template <typename T>
std::vector<T> numbers(const QJsonValue& v) {
  std::vector<T> out;
  for (const QJsonValue& x : v.toArray()) out.push_back(static_cast<T>(x.toDouble()));
  return out;
}

class TokenizerParity : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setDiagnosticOutput(nullptr);
    emotionVocab = loadVocab(kSource / "assets/models/emotion_classification.vocab.txt");
    sentimentVocab = loadVocab(kSource / "assets/models/sentiment_classification.vocab.txt");
    parity = fixture("tokenizer_parity.json");
    cases = parity.value("cases").toArray();
  }
  static inline Vocab emotionVocab, sentimentVocab;
  static inline QJsonObject parity;
  static inline QJsonArray cases;
};

// Each flag must be raised by at least one case, not by the same one. If the fixture is written
// again without such a text, this fails while the parity tests would still pass.
TEST_F(TokenizerParity, FixtureCoversTheHardCases) {
  bool empty = false, overLongText = false, manyPieces = false, byLines = false, nonAscii = false;
  for (const QJsonValue& v : cases) {
    const QJsonObject c = v.toObject();
    const std::string t = text(c);
    empty |= t.empty();
    // 256 spaces separate 257 pieces, one more than splitText leaves uncut.
    overLongText |= std::count(t.begin(), t.end(), ' ') >= 256;
    manyPieces |= c.value("emotion_ids").toArray().size() == 512;
    byLines |= c.value("chunks").toArray().size() > 1;
    // The cast is needed where char is signed: there the byte 0xC3 is negative and would not
    // compare as 0x80 or more.
    nonAscii |= std::any_of(t.begin(), t.end(), [](char ch) { return static_cast<unsigned char>(ch) >= 0x80; });
  }
  EXPECT_TRUE(empty);
  EXPECT_TRUE(overLongText);
  EXPECT_TRUE(manyPieces);
  EXPECT_TRUE(byLines);
  EXPECT_TRUE(nonAscii);
}

// The training code numbers the model outputs with its own label lists.
TEST_F(TokenizerParity, LabelsMatchTheTrainingLabels) {
  // Order matters as much as spelling. Output number 2 is named by the third entry, so two swapped
  // labels would give wrong answers without an error.
  EXPECT_EQ(strings(parity.value("emotion_labels")),
            std::vector<std::string>(std::begin(kEmotionLabels), std::end(kEmotionLabels)));
  EXPECT_EQ(strings(parity.value("sentiment_labels")),
            std::vector<std::string>(std::begin(kSentimentLabels), std::end(kSentimentLabels)));
}

TEST_F(TokenizerParity, EmotionIdsMatchTheTrainingTokenizer) {
  for (const QJsonValue& v : cases) {
    const QJsonObject c = v.toObject();
    // Takes the whole text, not its chunks, so a text over the length limit also tests where the
    // ids are cut off.
    EXPECT_EQ(emotion::tokenizeInputText(text(c), emotionVocab), numbers<std::int32_t>(c.value("emotion_ids")))
        << "text: \"" << text(c) << "\"";
  }
}

TEST_F(TokenizerParity, SentimentIdsMatchTheTrainingTokenizer) {
  // Read from the vocabulary rather than written as a number; at() throws if the token is missing.
  const float pad = static_cast<float>(sentimentVocab.at("<PAD>"));
  for (const QJsonValue& v : cases) {
    const QJsonObject c = v.toObject();
    std::vector<float> want = numbers<float>(c.value("sentiment_ids"));
    // Brings the stored ids to the fixed input length of the model: a list of 3 ids gets 253 pads
    // at the end, the side on which the tokenizer must pad too.
    want.resize(256, pad);
    EXPECT_EQ(sentiment::tokenizeInputText(text(c), sentimentVocab), want) << "text: \"" << text(c) << "\"";
  }
}

TEST_F(TokenizerParity, ChunksMatchTheTrainingSplit) {
  for (const QJsonValue& v : cases) {
    const QJsonObject c = v.toObject();
    EXPECT_EQ(splitText(text(c)), strings(c.value("chunks"))) << "text: \"" << text(c) << "\"";
  }
}

TEST_F(TokenizerParity, SentimentWindowsMatchTheTrainingSplit) {
  bool several = false;
  for (const QJsonValue& v : cases) {
    const QJsonObject c = v.toObject();
    std::vector<std::string> want;
    for (const QJsonValue& s : c.value("sentiment_windows").toArray()) want.push_back(s.toString().toStdString());
    // At least one text must be cut into more than one window. Without this, a windows() that
    // returned each text whole could pass.
    several |= want.size() > 1;
    EXPECT_EQ(sentiment::windows(text(c)), want) << "text: \"" << text(c) << "\"";
  }
  EXPECT_TRUE(several);
}

}  // namespace
}  // namespace penwick
