// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The words the window shows for a note's mood: its emotion and sentiment,
// as classified or as the user corrected them.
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

struct MoodText {
  // "Not classified yet", "Classifying…", "Joy 93 %" or "Sadness (corrected)".
  std::string emotion;
  // "Negative 88 %", "Positive (corrected)", or empty while there is none.
  std::string sentiment;
  // For a corrected label, what the classifier said ("Classified: Joy 93 %").
  std::string emotionDetail;
  std::string sentimentDetail;
};

// `note` may be null (not stored yet). While `classifying`, the emotion reads
// "Classifying…" unless the user has corrected it.
MoodText moodText(const Note* note, bool classifying);

}  // namespace penwick
