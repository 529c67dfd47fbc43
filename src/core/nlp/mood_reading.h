// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether a note's emotion reads as one clear mood or as mixed. The emotion
// model's scores are calibrated (a score of 0.6 is right about 6 times in 10 on
// diary entries), so below kClearMoodScore the top label is about as likely
// wrong as right, and the pane says "Mixed: sadness / fear" instead of one word.
// The list icon and the counts still use the top label.
#include <cstddef>
#include <span>
#include <string>

namespace penwick {

// Chosen on the two diary dev sets; assets/models/MODEL_CARD.md has the table.
inline constexpr double kClearMoodScore = 0.5;

// For a stored note, which keeps only its top label and score.
constexpr bool isClearMood(double emotionScore) { return emotionScore >= kClearMoodScore; }

struct MoodReading {
  std::size_t top = 0;       // index into kEmotionLabels
  std::size_t runnerUp = 0;  // the next most probable label
  bool clear = true;
};

// From the six emotion probabilities in label order; `top` is the given label
// (the one the votes chose), or the most probable when none is given.
MoodReading readMood(std::span<const double> probabilities, double score, std::size_t top);
MoodReading readMood(std::span<const double> probabilities);

// "joy" for a clear mood, "Mixed: sadness / fear" (top first) otherwise.
std::string moodText(const MoodReading& mood);

}  // namespace penwick
