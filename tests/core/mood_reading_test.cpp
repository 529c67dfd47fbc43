// SPDX-License-Identifier: GPL-3.0-or-later
#include "nlp/mood_reading.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

using namespace penwick;

TEST(MoodReading, ClearOrMixed) {
  struct Case {
    std::string name;
    std::array<double, 6> probabilities;
    std::string text;
  };
  const double t = kClearMoodScore;
  for (const Case& c : std::vector<Case>{
           {"one clear label", {0.05, 0.80, 0.05, 0.04, 0.03, 0.03}, "joy"},
           {"at the threshold it is still clear", {t, 0.20, 0.10, 0.10, 1 - t - 0.45, 0.05}, "sadness"},
           {"just below it is mixed, runner-up named", {t - 0.01, 0.05, 0.05, 0.05, 1 - t - 0.14, 0.03},
            "Mixed: sadness / fear"},
           {"runner-up tie goes to the lower index", {0.10, 0.40, 0.25, 0.25, 0.00, 0.00}, "Mixed: joy / love"},
           {"top at the last index", {0.30, 0.00, 0.00, 0.00, 0.00, 0.45 + 0.25}, "surprise"},
           {"flat: no label stands out", {1.0 / 6, 1.0 / 6, 1.0 / 6, 1.0 / 6, 1.0 / 6, 1.0 / 6},
            "Mixed: sadness / joy"},
       }) {
    EXPECT_EQ(moodText(readMood(c.probabilities)), c.text) << c.name;
  }
}

TEST(MoodReading, TheVotedLabelLeads) {
  // A long note's label comes from its lines' votes; its probabilities are the
  // mean over the winning lines, where another label can be a close second.
  const std::array<double, 6> p = {0.10, 0.20, 0.05, 0.45, 0.15, 0.05};
  MoodReading m = readMood(p, 0.45, 3);
  EXPECT_EQ(moodText(m), "Mixed: anger / joy");
  m = readMood(p, 0.45, 1);
  EXPECT_EQ(m.runnerUp, 3u);
  EXPECT_TRUE(isClearMood(kClearMoodScore));
  EXPECT_FALSE(isClearMood(kClearMoodScore - 1e-9));
  EXPECT_THROW(readMood(std::vector<double>{0.5, 0.5}), std::invalid_argument);
  EXPECT_THROW(readMood(p, 0.5, 6), std::invalid_argument);
}
