// SPDX-License-Identifier: GPL-3.0-or-later
#include "nlp/mood_reading.h"

#include <stdexcept>

#include "models/labels.h"

namespace penwick {

MoodReading readMood(std::span<const double> probabilities, double score, std::size_t top) {
  if (probabilities.size() != kEmotionCount || top >= kEmotionCount)
    throw std::invalid_argument("readMood: six emotion probabilities and a label index are needed");
  MoodReading mood;
  mood.top = top;
  mood.runnerUp = top == 0 ? 1 : 0;
  // Ties go to the lower index, as the votes do.
  for (std::size_t i = 0; i < kEmotionCount; ++i)
    if (i != top && probabilities[i] > probabilities[mood.runnerUp]) mood.runnerUp = i;
  mood.clear = isClearMood(score);
  return mood;
}

MoodReading readMood(std::span<const double> probabilities) {
  if (probabilities.size() != kEmotionCount)
    throw std::invalid_argument("readMood: six emotion probabilities are needed");
  std::size_t top = 0;
  for (std::size_t i = 1; i < kEmotionCount; ++i)
    if (probabilities[i] > probabilities[top]) top = i;
  return readMood(probabilities, probabilities[top], top);
}

std::string moodText(const MoodReading& mood) {
  if (mood.clear) return kEmotionLabels[mood.top];
  return std::string("Mixed: ") + kEmotionLabels[mood.top] + " / " + kEmotionLabels[mood.runnerUp];
}

}  // namespace penwick
