// SPDX-License-Identifier: GPL-3.0-or-later
#include "nlp/mood_reading.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace penwick;

// Reads six emotion probabilities into the index of the top label and that of the runner-up.
// Without a vote the highest value leads; with one, the voted label leads whatever its
// probability, and the runner-up is the best of the others.
TEST(MoodReading, TopAndRunnerUp) {
  struct Case {
    std::string name;
    std::array<double, 6> probabilities;
    std::optional<std::size_t> voted;  // the label the votes chose, if any
    std::size_t top, runnerUp;
  };
  for (const Case& c : std::vector<Case>{
           {"clear joy, fear second", {0.05, 0.80, 0.02, 0.04, 0.06, 0.03}, {}, 1, 4},
           {"top at index 0: the runner-up is searched past it", {0.40, 0.10, 0.10, 0.10, 0.10, 0.20}, {}, 0, 5},
           {"tie for second goes to the lower index", {0.10, 0.40, 0.25, 0.25, 0.00, 0.00}, {}, 1, 2},
           {"tie for first goes to the lower index", {0.40, 0.10, 0.05, 0.40, 0.05, 0.00}, {}, 0, 3},
           {"flat", {1.0 / 6, 1.0 / 6, 1.0 / 6, 1.0 / 6, 1.0 / 6, 1.0 / 6}, {}, 0, 1},
           // A long note's label comes from its lines' votes; the mean probabilities
           // of the winning lines can put another label above it.
           {"voted label below another: that one is the runner-up", {0.10, 0.20, 0.05, 0.45, 0.15, 0.05}, 1, 1, 3},
           {"voted label leads", {0.10, 0.20, 0.05, 0.45, 0.15, 0.05}, 3, 3, 1},
       }) {
    // With label 1 voted and 0.45 at index 3, top is 1 and the runner-up 3, though 0.45 is the
    // highest value.
    const MoodReading m = c.voted ? readMood(c.probabilities, *c.voted) : readMood(c.probabilities);
    EXPECT_EQ(m.top, c.top) << c.name;
    EXPECT_EQ(m.runnerUp, c.runnerUp) << c.name;
    // Matters most for the flat case, where equal values must still give two labels.
    EXPECT_NE(m.top, m.runnerUp) << c.name;
  }
}

TEST(MoodReading, RejectsWrongShapes) {
  const std::array<double, 6> p = {0.10, 0.20, 0.05, 0.45, 0.15, 0.05};
  EXPECT_THROW(readMood(std::vector<double>{0.5, 0.5}), std::invalid_argument);
  // Index 0 would fit two values, so it is the size that is refused.
  EXPECT_THROW(readMood(std::vector<double>{0.5, 0.5}, 0), std::invalid_argument);
  // One past the last index, 5.
  EXPECT_THROW(readMood(p, 6), std::invalid_argument);
}
