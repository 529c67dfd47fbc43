// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>

#include "base/text_fingerprint.h"
#include "models/mood.h"

using namespace penwick;

// Checks the wording shown for a note's mood, the rule for when that mood no longer fits the text,
// and the fingerprint the rule relies on. The tests call the functions directly on notes built in
// memory, so neither a model nor a journal takes part. Two of them run through tables of named
// cases, and a failure prints the case's name. The staleness test instead changes one note step by
// step, so its checks depend on their order.
TEST(MoodText, EveryStateOfTheNotesMood) {
  Note none{"u"};
  Note predicted = none;
  predicted.emotionLabel = "joy";
  predicted.emotionScore = 0.934;
  predicted.sentimentLabel = "NEGATIVE";
  predicted.sentimentScore = 0.876;
  // Copied after the prediction is filled in, so this note carries predicted and user labels
  // together, while correctedOnly starts from the unlabelled note.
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
  // While classifying, only the emotion gives way to "Classifying…"; the sentiment keeps its last
  // answer. A user's label wins even then and moves the prediction to the detail text.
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
  // 0.125 is exact in binary, so this is a true half: 12.5 must go up to 13, where rounding to
  // even would give 12.
  EXPECT_EQ(percentText(0.125), "13 %");
  EXPECT_EQ(percentText(1.5), "100 %");
  // NaN fails every comparison, so limiting the range cannot catch it and it needs a text of its
  // own.
  EXPECT_EQ(percentText(std::nan("")), "?");
}

// Below the clear-mood score the pane names two moods, or says it is unclear
// when the runner-up was not kept; a corrected label is the user's and stays.
TEST(MoodText, LowScoresReadAsMixed) {
  Note note{"u"};
  note.emotionLabel = "sadness";
  note.emotionScore = 0.41;
  // The first value is the text fingerprint; it is left out because the wording needs only the
  // runner-up's label and score.
  const MoodFacts runnerUp{std::nullopt, "fear", 0.33};
  struct Case {
    const char* name;
    double score;
    std::optional<MoodFacts> facts;
    const char* emotion;
    const char* detail;
    bool mixed;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"mixed", 0.35, runnerUp, "Mixed: Sadness / Fear", "Sadness 35 %, Fear 33 %", true},
           {"no runner-up kept", 0.35, std::nullopt, "Unclear: Sadness 35 %", "", true},
           {"at the threshold", kClearMoodScore, runnerUp, "Sadness 40 %", "", false},
           {"clear", 0.93, runnerUp, "Sadness 93 %", "", false},
       }) {
    note.emotionScore = c.score;
    const MoodText got = moodText(&note, false, c.facts);
    EXPECT_EQ(got.emotion, c.emotion) << c.name;
    EXPECT_EQ(got.emotionDetail, c.detail) << c.name;
    EXPECT_EQ(got.mixed, c.mixed) << c.name;
  }
  // The copy still has the last case's 0.93, so the score is lowered to one that would read as
  // mixed without the correction.
  Note corrected = note;
  corrected.emotionScore = 0.3;
  corrected.actualEmotionLabel = "joy";
  EXPECT_EQ(moodText(&corrected, false, runnerUp).emotion, "Joy (corrected)");
}

TEST(MoodStale, TheClassifiedTextAgainstTheTextNow) {
  using namespace std::chrono;
  Note note{"u"};
  note.text = "We buried the cat under the apple tree.";
  // DateTime counts microseconds and the system clock may be finer, which would not convert
  // implicitly.
  const DateTime t0 = floor<microseconds>(system_clock::now());
  note.updatedAt = t0;
  EXPECT_FALSE(isMoodStale(note, std::nullopt, note.text)) << "never classified";
  note.emotionLabel = "sadness";
  note.predictionUpdatedAt = t0;
  const MoodFacts facts{textFingerprint(note.text)};
  EXPECT_FALSE(isMoodStale(note, facts, note.text));
  EXPECT_TRUE(isMoodStale(note, facts, note.text + " Then we had cake."));
  // A save that put the same words back leaves the labels fitting.
  note.updatedAt = t0 + seconds(5);
  EXPECT_FALSE(isMoodStale(note, facts, note.text));
  // Without a fingerprint, a save after the classification is a change.
  EXPECT_TRUE(isMoodStale(note, std::nullopt, note.text));
  note.updatedAt = t0;
  // With equal times and no fingerprint, what remains to compare is the note's own text with the
  // text passed in.
  EXPECT_FALSE(isMoodStale(note, MoodFacts{}, note.text));
  // ...and so is text typed but not saved yet.
  EXPECT_TRUE(isMoodStale(note, MoodFacts{}, note.text + "!"));
}

TEST(TextFingerprint, StableAndSensitive) {
  EXPECT_EQ(textFingerprint(""), "e3b0c44298fc1c14");  // SHA-256 of nothing
  EXPECT_EQ(textFingerprint("a").size(), 16u);
  EXPECT_NE(textFingerprint("a"), textFingerprint("a "));
  // The two look alike but differ in bytes, one code point against a letter plus combining accent,
  // so text is not normalised before hashing.
  EXPECT_NE(textFingerprint("é"), textFingerprint("e\u0301"));
}
