// SPDX-License-Identifier: GPL-3.0-or-later
#include "nlp/mood_reading.h"

#include <stdexcept>

#include "models/labels.h"

namespace penwick {

// Finds the second most probable emotion beside a given or computed top label. The one-argument
// form scans for the first maximum and hands it to the two-argument form, which validates the
// index and picks the runner-up.
MoodReading readMood(std::span<const double> probabilities, std::size_t top) {
  if (probabilities.size() != kEmotionCount || top >= kEmotionCount)
    throw std::invalid_argument("readMood: six emotion probabilities and a label index are needed");
  // Starts at the lowest index that is not top: {0.1, 0.4, 0.1, 0.4, 0, 0} with top 1 ends at
  // runner-up 3.
  MoodReading mood{top, top == 0 ? 1u : 0u};
  for (std::size_t i = 0; i < kEmotionCount; ++i)
    if (i != top && probabilities[i] > probabilities[mood.runnerUp]) mood.runnerUp = i;
  return mood;
}

MoodReading readMood(std::span<const double> probabilities) {
  if (probabilities.size() != kEmotionCount)
    throw std::invalid_argument("readMood: six emotion probabilities are needed");
  std::size_t top = 0;
  for (std::size_t i = 1; i < kEmotionCount; ++i)
    if (probabilities[i] > probabilities[top]) top = i;
  return readMood(probabilities, top);
}

}  // namespace penwick
