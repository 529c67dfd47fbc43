// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The words the window shows for a note's mood: its emotion and sentiment,
// as classified or as the user corrected them, whether the classification
// still fits the text, and whether the emotion reads as one clear mood.
#include <optional>
#include <string>
#include <string_view>

#include "models/note.h"

namespace penwick {

// "joy" → "Joy", "POSITIVE" → "Positive"; other text is shown as it is.
std::string emotionName(std::string_view label);
std::string sentimentName(std::string_view label);
// A score in [0, 1] as a whole percentage: 0.934 → "93 %".
std::string percentText(double score);

// The emotion model's scores are calibrated: below this the top emotion is
// right less often than not on the diary dev sets (the model card has the
// table), so the pane calls the mood mixed instead of naming one. The list
// icon and the counts still use the top label.
inline constexpr double kClearMoodScore = 0.4;
constexpr bool isClearMood(double emotionScore) { return emotionScore >= kClearMoodScore; }

// What the store keeps beside a classification, for the pane.
struct MoodFacts {
  // textFingerprint of the text that was classified.
  std::optional<std::string> classifiedText;
  // The next most probable emotion, when the classifier gave one.
  std::optional<std::string> runnerUp;
  std::optional<double> runnerUpScore;
  bool operator==(const MoodFacts&) const = default;
};

// Whether the note's classified labels were given to another text than
// `currentText`. Without a fingerprint (a classification stored by an older
// version, or imported) a save after the classification, or text that differs
// from the stored note's, counts as a change.
bool isMoodStale(const Note& note, const std::optional<MoodFacts>& facts, std::string_view currentText);

struct MoodText {
  // "Not classified yet", "Classifying…", "Joy 93 %" or "Sadness (corrected)".
  std::string emotion;
  // "Negative 88 %", "Positive (corrected)", or empty while there is none.
  std::string sentiment;
  // For a corrected label, what the classifier said ("Classified: Joy 93 %").
  std::string emotionDetail;
  std::string sentimentDetail;
  // The classified emotion is below kClearMoodScore: the emotion reads
  // "Mixed: Sadness / Fear" (or "Unclear: Sadness 41 %" without a runner-up).
  bool mixed = false;
};

// `note` may be null (not stored yet). While `classifying`, the emotion reads
// "Classifying…" unless the user has corrected it.
MoodText moodText(const Note* note, bool classifying, const std::optional<MoodFacts>& facts = std::nullopt);

}  // namespace penwick
