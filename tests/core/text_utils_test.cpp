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
    bool printed;
  };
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
  };
  for (const Case& c : cases) {
    OutputCapture capture;
    auto chunks = splitText(c.text);
    std::string out = capture.text();
    EXPECT_EQ(chunks, c.chunks) << c.name;
    EXPECT_EQ(out, c.printed ? "splitText\n" : "") << c.name;
  }
}

TEST(Softmax, SinglePrecisionProbabilities) {
  EXPECT_EQ(softmax(std::vector<float>{3.0f, 3.0f}), (std::vector<float>{0.5f, 0.5f}));
  auto p = softmax(std::vector<float>{0.0f, 2.0f, 0.0f, 0.0f, 0.0f, 0.0f});
  EXPECT_NEAR(p[1], std::exp(2.0) / (std::exp(2.0) + 5.0), 1e-7);
  EXPECT_NEAR(p[0], 1.0 / (std::exp(2.0) + 5.0), 1e-7);
  // No shift by the maximum: a score past single precision's range overflows.
  p = softmax(std::vector<float>{200.0f, 0.0f});
  EXPECT_TRUE(std::isnan(p[0]));
  EXPECT_EQ(p[1], 0.0f);
}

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
  EXPECT_THROW(argmax(std::vector<float>{}), std::invalid_argument);
}

TEST(LowerCase, UnicodeAware) {
  struct Case {
    std::string in, out;
  };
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
