// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The emotion that comes second in a reading, which the pane names beside the
// top one when the mood is mixed (models/mood.h decides when that is).
#include <cstddef>
#include <span>

namespace penwick {

struct MoodReading {
  std::size_t top = 0;       // index into kEmotionLabels
  std::size_t runnerUp = 0;  // the next most probable label
};

// From the six emotion probabilities in label order; `top` is the label the
// votes chose, or the most probable when none is given. Ties go to the lower
// index, as the votes do. Throws std::invalid_argument on other sizes.
MoodReading readMood(std::span<const double> probabilities, std::size_t top);
MoodReading readMood(std::span<const double> probabilities);

}  // namespace penwick
