// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "nlp/utils.h"
#include "test_support.h"

using namespace penwick;
using penwick::testing::OutputCapture;

namespace {
// Pins down the text helpers that the classifiers build on: cutting into chunks, finding word
// separators, softmax, argmax and lower case. The tests are mostly tables of input and expected
// result, with the odd inputs beside the plain ones. This helper builds texts of an exact word
// count for the limit of 256: words(3) gives "w w w", with no space at the end.
std::string words(int n, const std::string& word = "w") {
  std::string s;
  for (int i = 0; i < n; ++i) s += (i ? " " : "") + word;
  return s;
}
}  // namespace

TEST(SplitText, CutsIntoChunks) {
  struct Case {
    std::string name, text;
    std::vector<std::string> chunks;
    // Whether splitText prints its own name, which in these cases happens when the text goes over
    // 256 words, even if it then has just one line and stays whole.
    bool printed;
  };
  // Exactly at the limit. A line feed does not separate words, so adding "\nw" still counts 256
  // and the text stays one chunk; "\nw w" adds one space, makes 257, and the text is cut at its
  // lines. Two spaces between 128 and 128 words also make 257, as the empty piece between them
  // counts.
  const std::string w256 = words(256);  // 256 space-separated pieces
  const std::vector<Case> cases{
      {"empty text", "", {""}, false},
      {"line break is no word break", "one\ntwo", {"one two"}, false},
      {"carriage return stays", "one\r\ntwo", {"one\r two"}, false},
      {"256 words", w256 + "\nw", {w256 + " w"}, false},
      {"257 words by lines", w256 + "\nw w", {w256, "w w"}, true},
      {"double spaces count", words(128) + "  " + words(128, "x"), {words(128) + "  " + words(128, "x")}, true},
      {"empty line kept, final break dropped", w256 + "\nx x\n\ny\n", {w256, "x x", "", "y"}, true},
      {"all terminators", w256 + "\r\na a\rb\n\r\nc", {w256, "a a", "b", "", "c"}, true},
      {"tabs and no-break spaces count as spaces", words(200) + "\t" + words(28, "x") + "\u00a0" + words(29, "y"),
       {words(200) + "\t" + words(28, "x") + "\u00a0" + words(29, "y")}, true},
      {"carriage returns are line ends, not words", std::string(300, '\r') + "a b",
       {std::string(300, '\r') + "a b"}, false},
  };
  for (const Case& c : cases) {
    // One capture for each case, made before the call, so that output from one case is not charged
    // to the next.
    OutputCapture capture;
    auto chunks = splitText(c.text);
    std::string out = capture.text();
    EXPECT_EQ(chunks, c.chunks) << c.name;
    EXPECT_EQ(out, c.printed ? "splitText\n" : "") << c.name;
  }
}

TEST(WordSeparators, EveryUnicodeSpaceButTheLineFeed) {
  const std::vector<std::string> separators{
      " ", "\t", "\r", "\v", "\f", "\u0085", "\u00a0", "\u1680", "\u2000", "\u2005", "\u200a",
      "\u2028", "\u2029", "\u202f", "\u205f", "\u3000"};
  for (const std::string& sep : separators) {
    // The result is a length in bytes, not a yes or no: 1 for a tab, 2 for U+00A0, 3 for U+3000.
    // Callers can step over the separator with it.
    EXPECT_EQ(separatorAt("a" + sep + "b", 1), sep.size()) << sep;
    std::vector<std::string> pieces;
    // The doubled separator must yield an empty piece, because pieces are counted as separators
    // plus one.
    forEachWord("I" + sep + "feel" + sep + sep + "sad", [&](std::string_view w) {
      pieces.emplace_back(w);
      return true;
    });
    EXPECT_EQ(pieces, (std::vector<std::string>{"I", "feel", "", "sad"})) << "separator bytes " << sep.size();
  }
  // Not white space: zero-width space, word joiner, byte-order mark, Mongolian
  // vowel separator, the line feed, and letters sharing a separator's lead byte.
  for (const std::string& other : {"\u200b", "\u2060", "\ufeff", "\u180e", "\n", "\u00e9", "\u2019", "\u3001"})
    EXPECT_EQ(separatorAt(other, 0), 0u) << other;
  // The first two bytes of a three-byte separator; the lookup must not read beyond the end to
  // complete it.
  EXPECT_EQ(separatorAt("\xe2\x80", 0), 0u);  // cut off inside a character
  // No separators still means one piece, an empty one. Ask hasWords, tested below, whether a text
  // has anything to classify.
  EXPECT_EQ(countWords(""), 1u);
  EXPECT_EQ(countWords("a\u00a0b\tc d"), 4u);
}

TEST(WordSeparators, TextWithoutWords) {
  struct Case {
    std::string text;
    bool words;
  };
  for (const Case& c : std::vector<Case>{{"", false},
                                         {" ", false},
                                         {"\n", false},
                                         {"\r\n\t \u00a0\u3000\n", false},
                                         {".", true},
                                         {"\u200b", true},
                                         {"  x ", true},
                                         {"😢", true}})
    EXPECT_EQ(hasWords(c.text), c.words) << "\"" << c.text << "\"";
}

TEST(Softmax, SinglePrecisionProbabilities) {
  EXPECT_EQ(softmax(std::vector<float>{3.0f, 3.0f}), (std::vector<float>{0.5f, 0.5f}));
  auto p = softmax(std::vector<float>{0.0f, 2.0f, 0.0f, 0.0f, 0.0f, 0.0f});
  // e^2 is about 7.389 and the five zeros give 1 each, so p[1] is about 7.389 / 12.389 = 0.596 and
  // each other entry about 0.081.
  EXPECT_NEAR(p[1], std::exp(2.0) / (std::exp(2.0) + 5.0), 1e-7);
  EXPECT_NEAR(p[0], 1.0 / (std::exp(2.0) + 5.0), 1e-7);
  // No shift by the maximum: a score past single precision's range overflows.
  p = softmax(std::vector<float>{200.0f, 0.0f});
  // e^200 becomes infinity in a float: infinity over infinity is NaN, and 1 over infinity is 0.
  EXPECT_TRUE(std::isnan(p[0]));
  EXPECT_EQ(p[1], 0.0f);
}

// On a tie the lowest index wins. With a NaN among the values the answer is 0, even in {1, NaN, 2}
// where the last value is larger.
TEST(Argmax, FirstMaximumWins) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    std::vector<float> values;
    int index;
  };
  for (const Case& c : std::vector<Case>{{{0.2f, 0.5f, 0.5f}, 1},
                                         {{3, 3, 3}, 0},
                                         {{-1, -0.5f}, 1},
                                         {{1, nan, 2}, 0},
                                         {{nan}, 0},
                                         {{7}, 0}})
    EXPECT_EQ(argmax(c.values), c.index) << ::testing::PrintToString(c.values);
  // An empty list has no index to return, so it must throw instead of answering 0.
  EXPECT_THROW(argmax(std::vector<float>{}), std::invalid_argument);
}

TEST(LowerCase, UnicodeAware) {
  struct Case {
    std::string in, out;
  };
  // Shared by all cases on purpose: each call must replace what the last one left. The empty input
  // comes after "k" and must clear it.
  std::string out;
  for (const Case& c : std::vector<Case>{{"Hello, World", "hello, world"},
                                         {"ÉTÉ", "été"},
                                         {"ΟΔΟΣ", "οδος"},  // final sigma
                                         {"İ", "i\xCC\x87"},   // dotted capital I grows to two code points
                                         {"\xE2\x84\xAA", "k"},  // Kelvin sign
                                         {"", ""}}) {
    toLowerUtf8(c.in, out);
    EXPECT_EQ(out, c.out) << c.in;
  }
}
