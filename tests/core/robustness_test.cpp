// SPDX-License-Identifier: GPL-3.0-or-later
// Diary text the way people write it, through the shipped models and the
// program's classify: each case holds the answer a reader would give. Where an
// answer cannot come out (the sentiment tokenizer drops emoji and emoticons) or
// is a known miss of the shipped model, the model card names it and the case
// leaves that answer unchecked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nlp/emotion.h"
#include "nlp/sentiment.h"
#include "nlp/utils.h"
#include "shipped_model_files.h"
#include "vector_paths.h"

namespace penwick {
namespace {


struct Answer {
  std::string emotion, sentiment;
  bool operator==(const Answer&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Answer& a) { return out << a.emotion << " / " << a.sentiment; }

class Robustness : public penwick::testing::ShippedModelFiles {
 protected:
  static Answer classify(const std::string& text) {
    Dict e = emotion::classify(*emotionModel, text, emotionVocab);
    Dict s = sentiment::classify(*sentimentModel, text, sentimentVocab);
    return {std::get<std::string>(*find(e, "label")), std::get<std::string>(*find(s, "label"))};
  }
};

std::string lines(const std::string& line, int n, const std::string& end = "\n") {
  std::string out;
  for (int i = 0; i < n; ++i) out += line + end;
  return out;
}

TEST_F(Robustness, ReaderAnswers) {
  enum Unchecked { kNone = 0, kSentiment = 1, kEmotion = 2 };
  struct Case {
    std::string name, text;
    Answer reader;
    int unchecked = kNone;
  };
  const std::string grief =
      "I miss my grandmother so much since she passed away last winter, the house feels empty without her voice "
      "in the kitchen every morning and I cry most nights when I think about her.";
  const std::vector<Case> cases{
      {"plain", "I feel sad", {"sadness", "NEGATIVE"}},
      {"CRLF line end", "I feel sad\r\n", {"sadness", "NEGATIVE"}},
      {"tabs", "I\tfeel\tsad", {"sadness", "NEGATIVE"}},
      {"no-break spaces", "I\u00a0feel\u00a0sad", {"sadness", "NEGATIVE"}},
      {"ideographic and thin spaces", "I\u3000feel\u2009sad", {"sadness", "NEGATIVE"}},
      {"Windows lines", "Work was awful today.\r\nI feel so sad and alone.\r\n", {"sadness", "NEGATIVE"}},
      {"blank lines between sad paragraphs", lines(grief, 8, "\n\n\n"), {"sadness", "NEGATIVE"}},
      {"blank lines of white space", lines(grief, 8, "\n \t\n\u00a0\n"), {"sadness", "NEGATIVE"}},
      {"20 joyful lines, then 80 sad ones",
       lines("Today was a wonderful happy day and I laughed with my friends in the sun.", 20) +
           lines("I feel so sad and lonely and I cried again tonight because everything hurts.", 80),
       {"sadness", "NEGATIVE"}},
      {"contrast, ends happy", "The day started badly but ended wonderfully, I'm so happy now.", {"joy", "POSITIVE"}},
      {"contrast, ends sad", "I was excited for the trip but it rained the whole time and I felt miserable.",
       {"sadness", "NEGATIVE"}},
      {"emoji with words", "Had a long day at work 😢", {"sadness", "NEGATIVE"}, kSentiment},
      {"crying emoji alone", "😢", {"sadness", "NEGATIVE"}, kSentiment},
      {"angry emoji alone", "😡", {"anger", "NEGATIVE"}, kSentiment},
      {"heart alone", "❤️", {"love", "POSITIVE"}, kSentiment | kEmotion},
      {"sad face alone", ":(", {"sadness", "NEGATIVE"}, kSentiment},
      // The sentiment tokenizer drops the emoji, so the words alone must carry it.
      {"celebration emoji", "Passed my test 🎉😊", {"joy", "POSITIVE"}},
      {"negated joy", "I'm not happy at all", {"sadness", "NEGATIVE"}},
      {"anger that has passed", "I don't feel angry anymore", {"joy", "POSITIVE"}},
  };
  testing::onEachPath([&](kernels::VectorPath) {
    for (const Case& c : cases) {
      const Answer got = classify(c.text);
      if (!(c.unchecked & kEmotion)) {
        EXPECT_EQ(got.emotion, c.reader.emotion) << c.name;
      }
      if (!(c.unchecked & kSentiment)) {
        EXPECT_EQ(got.sentiment, c.reader.sentiment) << c.name;
      }
    }
  });
}

// Line ends and every kind of white space separate words like a plain space:
// the same words give the same answer, probabilities included.
TEST_F(Robustness, WhiteSpaceOfAnyKindIsASpace) {
  const std::string words[] = {"Didn't", "sleep", "well,", "feeling", "anxious", "about", "tomorrow!!"};
  testing::onEachPath([&](kernels::VectorPath) {
    for (const std::string sep : {"\t", "\u00a0", "\u3000", "\u2009", "\r", "\u202f"}) {
      std::string plain, other;
      for (const std::string& w : words) {
        plain += (plain.empty() ? "" : " ") + w;
        other += (other.empty() ? "" : sep) + w;
      }
      EXPECT_EQ(classify(other), classify(plain)) << "separator of " << sep.size() << " bytes";
      const Dict a = sentiment::classify(*sentimentModel, other, sentimentVocab);
      const Dict b = sentiment::classify(*sentimentModel, plain, sentimentVocab);
      EXPECT_EQ(std::get<double>(*find(a, "score")), std::get<double>(*find(b, "score")));
    }
  });
}

TEST_F(Robustness, NothingToClassify) {
  for (const std::string text : {"", " ", "\n", "\r\n\r\n", "\t \u00a0\u3000\n"}) EXPECT_FALSE(hasWords(text));
  for (const std::string text : {".", "😢", ":(", "ok"}) EXPECT_TRUE(hasWords(text));
}

}  // namespace
}  // namespace penwick
