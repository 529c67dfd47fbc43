// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/diagnostics.h"
#include "nlp/emotion.h"
#include "nlp/utils.h"
#include "nlp_fixtures.h"

using namespace penwick;
using penwick::testing::emotionFixtureVocab;
using penwick::testing::fixture;
using penwick::testing::topProbability;
using penwick::testing::OutputCapture;

namespace {

// Follows text on its way to an emotion label: wordPiece cuts a word into vocabulary pieces,
// tokenizeInputText turns a chunk into ids, and read and classify run the model on the chunks and
// let them vote. The tokenizer tests need no model and use pieceVocab, which is built anew per
// call, so a test may change its copy. Its entries zero and minus have ids that are not above 0,
// to show such ids being dropped. The classification tests load TFLite models from fixture files,
// and classifyWithFixture keeps one of them for later calls.
Vocab pieceVocab() {
  return {{"[PAD]", 0},  {"[UNK]", 100}, {"[CLS]", 101}, {"[SEP]", 102}, {"un", 1},     {"##aff", 2},
          {"##able", 3}, {"hug", 4},     {"hugs", 5},    {"##s", 6},     {"hello", 7},  {"##,", 8},
          {"caf", 9},    {"##é", 10},    {"été", 11},    {"οδος", 12},   {"don", 13},   {"##'", 14},
          {"##t", 15},   {"#", 16},      {"##", 17},     {"##hello", 18}, {"zero", 0},   {"minus", -4}};
}

// The separator goes between copies and not after the last, so two copies of "ab" give "ab ab".
std::string repeat(const std::string& word, int n, const std::string& sep = " ") {
  std::string s;
  for (int i = 0; i < n; ++i) s += (i ? sep : "") + word;
  return s;
}

}  // namespace

TEST(EmotionWordPiece, GreedyLongestMatch) {
  struct Case {
    std::string word;
    std::vector<std::string> pieces;
  };
  const Vocab vocab = pieceVocab();
  // The longest piece that fits is taken first, and the remainder is looked up behind "##":
  // "unaffable" gives "un", then "##aff", then "##able". For "hello#" the remainder is looked up
  // as "###", which the vocabulary lacks, so the whole word becomes "[UNK]".
  for (const Case& c : std::vector<Case>{
           {"unaffable", {"un", "##aff", "##able"}},
           {"hugs", {"hugs"}},                      // longest first, not hug + ##s
           {"HUGS", {"hugs"}},                      // matched in lower case
           {"hello,", {"hello", "##,"}},            // punctuation stays attached as a continuation
           {"hello!", {"[UNK]"}},                   // no "##!"
           {"unaffx", {"[UNK]"}},                   // a remainder without a match drops earlier pieces
           {"Café", {"caf", "##é"}},
           {"ÉTÉ", {"été"}},
           {"ΟΔΟΣ", {"οδος"}},                      // full Unicode lower-casing, final sigma
           {"don't", {"don", "##'", "##t"}},
           {"#", {"#"}},
           {"##", {"##"}},                          // a whole word may be the mark itself
           {"#hello", {"#", "##hello"}},
           {"hello#", {"[UNK]"}},                   // "##" alone is never a continuation piece
           {"", {}},
       })
    EXPECT_EQ(emotion::wordPiece(c.word, vocab), c.pieces) << c.word;
}

TEST(EmotionTokenizer, Sequences) {
  struct Case {
    std::string name, chunk;
    std::vector<std::int32_t> ids;
  };
  const Vocab vocab = pieceVocab();
  // In the second case "Hello," gives 7 and 8, and "unaffable" gives 1, 2 and 3. The unused slots
  // are filled with "[PAD]", whose id here is 0, and the filter that drops them also drops the
  // words zero and minus.
  for (const Case& c : std::vector<Case>{
           {"empty chunk", "", {101, 102}},
           {"pieces between CLS and SEP", "Hello, unaffable", {101, 7, 8, 1, 2, 3, 102}},
           {"empty words give nothing", "  hugs  ", {101, 5, 102}},
           {"tab cuts like a space", "hugs\thugs", {101, 5, 5, 102}},
           {"no-break space, CR and ideographic space cut", "hugs\u00a0hugs\r\u3000hugs", {101, 5, 5, 5, 102}},
           {"zero-width space does not cut", "hugs\u200bhugs", {101, 100, 102}},
           {"unknown word", "xyz hugs", {101, 100, 5, 102}},
           {"ids not above 0 are dropped", "zero minus hugs", {101, 5, 102}},
       })
    EXPECT_EQ(emotion::tokenizeInputText(c.chunk, vocab), c.ids) << c.name;

  Vocab noCls = vocab;
  noCls.erase("[CLS]");
  // A vocabulary without "[CLS]" is accepted and the sequence simply starts with the first piece,
  // whereas a missing "[SEP]" or "[PAD]" is an error.
  EXPECT_EQ(emotion::tokenizeInputText("hugs", noCls), (std::vector<std::int32_t>{5, 102}));

  // A "[PAD]" id above 0 survives the filter: the model then sees all 512 slots.
  Vocab padSeven = vocab;
  padSeven["[PAD]"] = 7;
  auto ids = emotion::tokenizeInputText("hugs", padSeven);
  // The ids 101, 5 and 102 leave 509 slots, filled with 7. The ASSERT also guards the iterator
  // range taken below.
  ASSERT_EQ(ids.size(), 512u);
  EXPECT_EQ(std::vector<std::int32_t>(ids.begin(), ids.begin() + 4), (std::vector<std::int32_t>{101, 5, 102, 7}));
}

TEST(EmotionTokenizer, LengthLimits) {
  const Vocab vocab = pieceVocab();
  Vocab noCls = vocab;
  noCls.erase("[CLS]");
  auto count = [](const std::vector<std::int32_t>& ids, std::int32_t id) { return std::count(ids.begin(), ids.end(), id); };

  // 256 two-piece words behind "[CLS]": 255 words fit (510 pieces), "[SEP]" takes slot 511.
  auto ids = emotion::tokenizeInputText(repeat("unaff", 256), vocab);
  ASSERT_EQ(ids.size(), 512u);
  EXPECT_EQ(ids.front(), 101);
  EXPECT_EQ(ids.back(), 102);
  EXPECT_EQ(count(ids, 1), 255);

  // Without "[CLS]" 511 pieces fit.
  ids = emotion::tokenizeInputText(repeat("hugs", 600), noCls);
  ASSERT_EQ(ids.size(), 512u);
  // One slot of the 512 belongs to "[SEP]", so the last 89 of the 600 words are dropped.
  EXPECT_EQ(count(ids, 5), 511);
  EXPECT_EQ(ids.back(), 102);

  // A word straddling the limit keeps the pieces that fit.
  ids = emotion::tokenizeInputText(repeat("unaff", 254) + " unaffable hugs", vocab);
  ASSERT_EQ(ids.size(), 512u);
  // "[CLS]" and 254 words of two pieces fill 1 + 508 = 509 slots. With the last slot kept for
  // "[SEP]", two are left: "un" and "##aff" go in, while "##able" and the word after it fall away.
  EXPECT_EQ(std::vector<std::int32_t>(ids.end() - 3, ids.end()), (std::vector<std::int32_t>{1, 2, 102}));
}

TEST(EmotionTokenizer, LongWordsStayCorrect) {
  // Thousands of characters in one word: cut piece by piece, or "[UNK]" as soon as a remainder fails.
  Vocab vocab{{"[PAD]", 0}, {"[UNK]", 1}, {"[SEP]", 2}, {"a", 3}, {"##a", 4}, {"##aaa", 5}};
  // After the first "a", 4999 letters remain: 1666 times "##aaa" and one "##a", so 1668 pieces in
  // all. The sequence is cut to 512 ids, and as this vocabulary has no "[CLS]", the first id is
  // that of "a".
  auto ids = emotion::tokenizeInputText(std::string(5000, 'a'), vocab);
  ASSERT_EQ(ids.size(), 512u);
  EXPECT_EQ(ids[0], 3);
  EXPECT_EQ(ids[1], 5);
  // The b at the very end has no piece, which turns the word into "[UNK]" although 5000 letters
  // before it matched.
  EXPECT_EQ(emotion::wordPiece(std::string(5000, 'a') + "b", vocab), std::vector<std::string>{"[UNK]"});
}

TEST(EmotionTokenizer, MissingSpecialTokens) {
  struct Case {
    const char* erase;
    std::string chunk;
    bool fails;
  };
  // "[PAD]" is needed even for a short chunk and "[SEP]" even for an empty one. "[UNK]" is looked
  // up when a word needs it, so "hugs" passes without it and "xyz" fails.
  for (const Case& c : std::vector<Case>{{"[PAD]", "hugs", true},
                                         {"[SEP]", "", true},
                                         {"[UNK]", "hugs", false},
                                         {"[UNK]", "hugs xyz", true}}) {
    Vocab vocab = pieceVocab();
    vocab.erase(c.erase);
    if (c.fails) {
      try {
        emotion::tokenizeInputText(c.chunk, vocab);
        ADD_FAILURE() << c.erase << " missing did not fail";
      } catch (const std::runtime_error& e) {
        // The error has to name the token that is missing.
        EXPECT_NE(std::string(e.what()).find(c.erase), std::string::npos) << e.what();
      }
    } else {
      EXPECT_NO_THROW(emotion::tokenizeInputText(c.chunk, vocab)) << c.erase;
    }
  }
}

namespace {

struct Classified {
  std::string label;
  double score;
  std::string output;
};

Classified classifyWithFixture(const std::string& text) {
  static auto model = TfliteModel::fromFile(fixture("emotion_max.tflite"));
  static const Vocab vocab = emotionFixtureVocab();
  // Set up after the two statics, so that output has what classify prints and nothing from loading
  // the model on the first call.
  OutputCapture capture;
  Dict result = emotion::classify(*model, text, vocab);
  std::string out = capture.text();
  EXPECT_EQ(result.size(), 2u);
  return {std::get<std::string>(*find(result, "label")), std::get<double>(*find(result, "score")), out};
}

// Lines of filler (unknown words score nothing) so the text is cut by lines.
std::string lines(const std::vector<std::string>& firstWords) {
  // Each line is the word, a space, 599 characters of filler and a line feed, so "joy" makes a
  // line of 604 characters.
  std::string text;
  for (const auto& w : firstWords) text += w + " " + repeat("x", 300) + "\n";
  return text;
}

}  // namespace

TEST(EmotionClassify, Voting) {
  struct Case {
    std::string name, text, label;
    double score;
  };
  // The probabilities of a top score of 2 or 4 when the other five scores are 0: about 0.596 and
  // 0.916.
  const double p2 = topProbability(2), p4 = topProbability(4);
  // Each chunk votes for its most probable label, and the score is the mean over the winner's
  // voters. In the "tie" case two labels score 1 and four score 0, hence e / (2e + 4). Unknown
  // words score 0 for all six labels, so each gets 1/6 and the vote goes to index 0, sadness; two
  // such lines outvote one "joy".
  for (const Case& c : std::vector<Case>{
           {"one chunk", "I feel JOY today", "joy", p2},
           {"tie inside a chunk goes to the lower index", "tie", "joy", std::exp(1.0) / (2 * std::exp(1.0) + 4)},
           {"tie of votes goes to the lower index, its voter alone scores", lines({"joy", "grief"}), "sadness", p4},
           {"mean over the winning chunks only", lines({"joy", "elated", "fear"}), "joy", (p2 + p4) / 2},
           {"empty lines cast no vote", lines({"joy"}) + "\n\n\n", "joy", p2},
           {"lines of white space cast no vote", lines({"joy"}) + " \t\n\u00a0\r\n\u3000\n", "joy", p2},
           {"a line of unknown words still votes", lines({"joy", "xyz", "xyz"}), "sadness", 1.0 / 6},
           {"nothing but blank lines: the first chunk votes", repeat(" ", 300) + "\n\n", "sadness", 1.0 / 6},
       }) {
    Classified r = classifyWithFixture(c.text);
    EXPECT_EQ(r.label, c.label) << c.name;
    EXPECT_NEAR(r.score, c.score, 1e-6) << c.name;
  }
}

TEST(EmotionClassify, ReadingCarriesTheWinnersProbabilities) {
  // Two "joy" chunks (top 2 and 4) and one "fear" chunk: the reading averages the
  // joy voters' six probabilities, so its joy entry is the score and the runner-up
  // is the label those voters put second, not the losing vote.
  static auto model = TfliteModel::fromFile(fixture("emotion_max.tflite"));
  const Vocab vocab = emotionFixtureVocab();
  OutputCapture capture;
  const emotion::Reading r = emotion::read(*model, lines({"joy", "elated fear", "fear"}), vocab);
  EXPECT_EQ(r.label, 1u);
  // "joy": scores [0, 2, 0, 0, 0, 0]; "elated fear": the rows' maximum [0, 4, 0, 0, 2, 0].
  const double e2 = std::exp(2.0), e4 = std::exp(4.0);
  // In the softmax a score of 0 adds 1 to the divisor. "joy" has five zeros beside its 2: 7.39 /
  // 12.39 is about 0.596. "elated fear" has four zeros beside 4 and 2: 54.60 / 65.99 is about
  // 0.827. The score is their mean, about 0.712.
  const double joyFirst = e2 / (e2 + 5), joySecond = e4 / (e4 + e2 + 4);
  EXPECT_NEAR(r.score, (joyFirst + joySecond) / 2, 1e-6);
  EXPECT_NEAR(r.probabilities[1], r.score, 1e-6);
  // Index 4 is fear. The two joy voters give it about 0.081 and 0.112, so the mean is about 0.096;
  // the third chunk, which voted for fear, must not raise it.
  EXPECT_NEAR(r.probabilities[4], (1 / (e2 + 5) + e2 / (e4 + e2 + 4)) / 2, 1e-6);
  EXPECT_NEAR(r.probabilities[0], (1 / (e2 + 5) + 1 / (e4 + e2 + 4)) / 2, 1e-6);
  double sum = 0;
  for (double p : r.probabilities) sum += p;
  // A mean of distributions that each sum to 1 sums to 1 as well.
  EXPECT_NEAR(sum, 1.0, 1e-6);
  // The Dict comparison has no tolerance, so classify must arrive at exactly the score that read
  // gives for the same text.
  EXPECT_EQ(emotion::classify(*model, lines({"joy", "elated fear", "fear"}), vocab),
            (Dict{{"label", std::string("joy")}, {"score", r.score}}));
}

TEST(EmotionClassify, PrintsChunksAndVotes) {
  // The chunks quote the note: only on request.
  Classified r = classifyWithFixture("so much joy and more");
  // The list holds the votes per label: one chunk voted for index 1, joy. The text itself is not
  // printed.
  EXPECT_EQ(r.output, "labelIndexes: [0, 1, 0, 0, 0, 0]\n");
  setTextDiagnostics(true);
  r = classifyWithFixture("so much joy and more");
  EXPECT_EQ(r.output, "texts: [so much joy and more]\nlabelIndexes: [0, 1, 0, 0, 0, 0]\n");
  r = classifyWithFixture(lines({"fear", "joy"}));
  // "splitText" shows up only for a text that was cut into chunks; the short text above goes
  // without it.
  EXPECT_TRUE(r.output.starts_with("splitText\ntexts: [fear x")) << r.output;
  EXPECT_TRUE(r.output.ends_with("]\nlabelIndexes: [0, 1, 0, 0, 1, 0]\n")) << r.output;
  // One vote each for index 1 and index 4: the lower index wins, although fear comes first in the
  // text.
  EXPECT_EQ(r.label, "joy");
  // The checks above are EXPECTs, which do not leave the test, so this is reached even when one
  // fails. Left on, the setting would carry over to later tests in the same process.
  setTextDiagnostics(false);
}

TEST(EmotionClassify, Failures) {
  // Raw scores past single precision make the winning probability NaN: no mean exists.
  EXPECT_THROW(classifyWithFixture("overflow"), std::runtime_error);

  // Loading stands outside the try block: the file itself has to load, and the wrong output shape
  // comes up when classify copies the result.
  auto fiveOutputs = TfliteModel::fromFile(fixture("emotion_five_outputs.tflite"));
  const Vocab vocab = emotionFixtureVocab();
  OutputCapture capture;
  try {
    emotion::classify(*fiveOutputs, "joy", vocab);
    ADD_FAILURE() << "a [1, 5] output was accepted";
  } catch (const std::runtime_error& e) {
    // The message must give the model's path and both shapes, the one found and the one expected.
    EXPECT_STREQ(e.what(), ("model " + fixture("emotion_five_outputs.tflite") +
                            ": copy output failed: output 0 has shape [1, 5], expected [1, 6]")
                               .c_str());
  }
}
