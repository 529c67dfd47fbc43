// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>

#include "models/mood.h"

using namespace penwick;

TEST(MoodText, EveryStateOfTheNotesMood) {
  Note none{"u"};
  Note predicted = none;
  predicted.emotionLabel = "joy";
  predicted.emotionScore = 0.934;
  predicted.sentimentLabel = "NEGATIVE";
  predicted.sentimentScore = 0.876;
  Note corrected = predicted;
  corrected.actualEmotionLabel = "sadness";
  corrected.actualSentimentLabel = "POSITIVE";
  Note correctedOnly = none;
  correctedOnly.actualEmotionLabel = "fear";
  struct Case {
    const char* name;
    const Note* note;
    bool classifying;
    MoodText want;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"not stored", nullptr, false, {"Not classified yet", "", "", ""}},
           {"never classified", &none, false, {"Not classified yet", "", "", ""}},
           {"waiting for the first answer", &none, true, {"Classifying…", "", "", ""}},
           {"classified", &predicted, false, {"Joy 93 %", "Negative 88 %", "", ""}},
           {"classified again", &predicted, true, {"Classifying…", "Negative 88 %", "", ""}},
           {"corrected",
            &corrected,
            true,
            {"Sadness (corrected)", "Positive (corrected)", "Classified: Joy 93 %", "Classified: Negative 88 %"}},
           {"corrected before any classification", &correctedOnly, false, {"Fear (corrected)", "", "", ""}},
       }) {
    MoodText got = moodText(c.note, c.classifying);
    EXPECT_EQ(got.emotion, c.want.emotion) << c.name;
    EXPECT_EQ(got.sentiment, c.want.sentiment) << c.name;
    EXPECT_EQ(got.emotionDetail, c.want.emotionDetail) << c.name;
    EXPECT_EQ(got.sentimentDetail, c.want.sentimentDetail) << c.name;
  }
}

TEST(MoodText, Percentages) {
  EXPECT_EQ(percentText(0.0), "0 %");
  EXPECT_EQ(percentText(0.995), "100 %");
  EXPECT_EQ(percentText(0.125), "13 %");
  EXPECT_EQ(percentText(1.5), "100 %");
  EXPECT_EQ(percentText(std::nan("")), "?");
}
