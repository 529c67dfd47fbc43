// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nlp/sentiment.h"
#include "nlp_fixtures.h"

using namespace penwick;
using penwick::testing::fixture;
using penwick::testing::sentimentFixtureVocab;

namespace {

// Checks the path from text to sentiment label: splitting into words, turning words into a fixed
// row of 256 ids, cutting long text into windows and averaging their outputs. The tokenizer tests
// use this small vocabulary, where padding is 9 and the empty word has an id of its own, so each
// shows up in the result. The classify tests run small fixture models with known outputs per word,
// so labels and scores can be worked out by hand.
Vocab wordVocab() {
  return {{"<PAD>", 9}, {"<START>", 1}, {"<UNKNOWN>", 2}, {"happy", 3}, {"i'm", 4},
          {"caf", 5},   {"k", 6},       {"day2", 7},      {"", 8}};
}

// Puts a space before every word but the first, so the result has exactly n words and no empty one
// at either end, which the length tests rely on.
std::string repeat(const std::string& word, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += (i ? " " : "") + word;
  return s;
}

// The leading ids, then checks that the rest is "<PAD>".
void expectSequence(const std::vector<float>& seq, const std::vector<float>& head, float pad, const std::string& name) {
  // The size is asserted first because the comparisons below index into the sequence; head may
  // hold at most 256 ids.
  ASSERT_EQ(seq.size(), 256u) << name;
  EXPECT_EQ(std::vector<float>(seq.begin(), seq.begin() + static_cast<long>(head.size())), head) << name;
  for (std::size_t i = head.size(); i < seq.size(); ++i) ASSERT_EQ(seq[i], pad) << name << " slot " << i;
}

}  // namespace

// In the case with CR and no-break space, the two stand side by side and leave an empty word
// between them, hence the 8. A line break does not split: it is removed, and "happyhappy" is
// unknown, hence the 2.
TEST(SentimentTokenizer, Words) {
  struct Case {
    std::string name, text;
    std::vector<float> head;
  };
  Vocab noEmpty = wordVocab();
  for (const Case& c : std::vector<Case>{
           {"empty text is one empty word", "", {1, 8}},
           {"upper case", "HAPPY Happy", {1, 3, 3}},
           {"apostrophe kept", "I'm happy", {1, 4, 3}},
           {"punctuation removed", "(happy!)", {1, 3}},
           {"typographic quotes removed", "\xE2\x80\x9Chappy\xE2\x80\x9D", {1, 3}},
           {"accented letter removed", "Café", {1, 5}},
           {"lower case first, then stripped", "\xE2\x84\xAA", {1, 6}},  // Kelvin sign
           {"ASCII digits kept", "Day2", {1, 7}},
           {"line break joins words (classify joins lines first)", "happy\nhappy", {1, 2}},
           {"tab, CR and no-break space cut like a space", "happy\thappy\r\u00a0happy", {1, 3, 3, 8, 3}},
           {"double space is an empty word", "happy  happy", {1, 3, 8, 3}},
           {"only removed characters", "happy ...", {1, 3, 8}},
           {"unknown word", "sad", {1, 2}},
       })
    expectSequence(sentiment::tokenizeInputText(c.text, wordVocab()), c.head, 9, c.name);
}

TEST(SentimentTokenizer, LengthLimits) {
  // One start id and 255 words fill the 256 slots exactly, leaving no room for "i'm" or padding.
  std::vector<float> head(256, 3);
  head[0] = 1;
  // With "<START>" the 255 first words fit; word 256 ("i'm") is dropped.
  expectSequence(sentiment::tokenizeInputText(repeat("happy", 255) + " i'm", wordVocab()), head, 9, "with start");

  Vocab noStart = wordVocab();
  noStart.erase("<START>");
  // Without a start id all 256 slots go to words, and the 257th word is dropped.
  expectSequence(sentiment::tokenizeInputText(repeat("happy", 256) + " i'm", noStart),
                 std::vector<float>(256, 3), 9, "without start");
  expectSequence(sentiment::tokenizeInputText("i'm", noStart), {4}, 9, "short, without start");
}

// "<PAD>" is required for a short text even if its words are all known. "<UNKNOWN>" is missed only
// when a word is not in the vocabulary, so "happy" passes and "happy sad" throws.
TEST(SentimentTokenizer, MissingSpecialTokens) {
  Vocab noPad = wordVocab();
  noPad.erase("<PAD>");
  EXPECT_THROW(sentiment::tokenizeInputText("happy", noPad), std::runtime_error);
  Vocab noUnknown = wordVocab();
  noUnknown.erase("<UNKNOWN>");
  EXPECT_NO_THROW(sentiment::tokenizeInputText("happy", noUnknown));
  EXPECT_THROW(sentiment::tokenizeInputText("happy sad", noUnknown), std::runtime_error);
}

TEST(SentimentClassify, LabelAndRawScore) {
  auto model = TfliteModel::fromFile(fixture("sentiment_max.tflite"));
  const Vocab vocab = sentimentFixtureVocab();
  struct Case {
    std::string text, label;
    double score;
  };
  // The scores are exact binary fractions, so they can be compared with plain equality. NEGATIVE
  // has to be strictly greater to win: equal outputs, 0.5 for "meh" and 0.0 for unknown words,
  // give POSITIVE.
  for (const Case& c : std::vector<Case>{{"bad", "NEGATIVE", 0.875},
                                         {"good", "POSITIVE", 0.75},
                                         {"meh", "POSITIVE", 0.5},  // equal outputs
                                         {"good bad", "NEGATIVE", 0.875},
                                         {"nothing known", "POSITIVE", 0.0}}) {
    Dict r = sentiment::classify(*model, c.text, vocab);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(std::get<std::string>(*find(r, "label")), c.label) << c.text;
    EXPECT_EQ(std::get<double>(*find(r, "score")), c.score) << c.text;
  }
}

TEST(SentimentClassify, WindowsOfAtMost255Words) {
  struct Case {
    std::string name, text;
    std::vector<std::string> windows;
  };
  // The window limit is 255 words because the start id takes one of the 256 slots. Three lines of
  // 100 words give two windows: the first two lines make 200, and the third would make 300.
  const std::string w255 = repeat("w", 255), w100 = repeat("w", 100), w200 = repeat("w", 200);
  for (const Case& c : std::vector<Case>{
           {"short text as it is", "a  b", {"a  b"}},
           {"lines joined by spaces", "a\nb\r\nc\rd", {"a b c d"}},
           {"255 words: one window", w255, {w255}},
           {"256 words on one line: cut between words", w255 + " x", {w255, "x"}},
           {"cut at line ends where lines fit", w200 + "\n" + w100, {w200, w100}},
           {"short lines share a window", w100 + "\n" + w100 + "\n" + w100, {w100 + " " + w100, w100}},
           {"blank lines are left out", w200 + "\n\n \t\n" + w100 + "\n", {w200, w100}},
           {"a long line of spaces says nothing", w200 + "\n" + std::string(600, ' ') + "\n" + w100, {w200, w100}},
       })
    EXPECT_EQ(sentiment::windows(c.text), c.windows) << c.name;
}

TEST(SentimentClassify, LongTextAveragesItsWindows) {
  auto model = TfliteModel::fromFile(fixture("sentiment_max.tflite"));
  const Vocab vocab = sentimentFixtureVocab();
  // "good" (0.25, 0.75) in the first window, "bad" (0.875, 0.125) in the second.
  Dict r = sentiment::classify(*model, "good " + repeat("x", 254) + "\nbad", vocab);
  // "good" and 254 fillers fill the first window, so "bad" stands alone in the second. The
  // averages are (0.25 + 0.875) / 2 = 0.5625 negative and (0.75 + 0.125) / 2 = 0.4375 positive.
  EXPECT_EQ(std::get<std::string>(*find(r, "label")), "NEGATIVE");
  EXPECT_DOUBLE_EQ(std::get<double>(*find(r, "score")), (0.25 + 0.875) / 2);
  // The first 255 words alone used to decide.
  r = sentiment::classify(*model, "good " + repeat("x", 300) + " bad bad", vocab);
  // 303 words on one line are cut after 255, so both "bad" fall into the second window of 48
  // words.
  EXPECT_EQ(std::get<std::string>(*find(r, "label")), "NEGATIVE");
}

TEST(SentimentClassify, ModelOfTheWrongKindFails) {
  // The second argument is the name the error message below must show.
  auto emotionModel = TfliteModel::fromFile(fixture("emotion_max.tflite"), "emotion_max.tflite");
  try {
    sentiment::classify(*emotionModel, "good", sentimentFixtureVocab());
    // Reached only if classify accepts the model. A try block is used so that the whole message
    // can be compared, not just the exception's type.
    ADD_FAILURE() << "an int32 model took float input";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "model emotion_max.tflite: copy input failed: input 0 is int32, expected float32");
  }
}
