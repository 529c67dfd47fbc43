// SPDX-License-Identifier: GPL-3.0-or-later
#include "models/mood.h"

#include <algorithm>
#include <cmath>

#include "base/text_fingerprint.h"

namespace penwick {

namespace {
// Puts a note's mood into words. moodText chooses the wording and builds it from emotionName,
// sentimentName and percentText: for the emotion, the user's correction comes first, then a
// running classification, then the stored label. isMoodStale answers separately whether the stored
// labels still fit the text.
std::string capitalised(std::string_view label, bool restLower) {
  std::string out(label);
  for (size_t i = 0; i < out.size(); ++i) {
    char& c = out[i];
    if (i == 0 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (i > 0 && restLower && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string scored(const std::string& name, const std::optional<double>& score) {
  return score ? name + " " + percentText(*score) : name;
}
}  // namespace

std::string emotionName(std::string_view label) { return capitalised(label, false); }
std::string sentimentName(std::string_view label) {
  return label == "NEGATIVE" || label == "POSITIVE" ? capitalised(label, true) : std::string(label);
}

std::string percentText(double score) {
  // Infinity and NaN are caught first, since clamp lets NaN through and lround has no defined
  // result for it. Finite scores outside the range are clamped: 1.2 reads "100 %".
  if (!std::isfinite(score)) return "?";
  return std::to_string(static_cast<int>(std::lround(std::clamp(score, 0.0, 1.0) * 100))) + " %";
}

bool isMoodStale(const Note& note, const std::optional<MoodFacts>& facts, std::string_view currentText) {
  if (!note.emotionLabel && !note.sentimentLabel) return false;
  // When there is a fingerprint it decides alone, so saving a note with its text unchanged, or
  // undoing an edit, does not make the mood stale.
  if (facts && facts->classifiedText) return *facts->classifiedText != textFingerprint(currentText);
  return currentText != note.text || (note.predictionUpdatedAt && note.updatedAt > *note.predictionUpdatedAt);
}

MoodText moodText(const Note* note, bool classifying, const std::optional<MoodFacts>& facts) {
  MoodText out;
  // True only with a note and a label, so the branches that test it may use both without checking
  // again.
  const bool predicted = note && note->emotionLabel;
  if (note && note->actualEmotionLabel) {
    out.emotion = emotionName(*note->actualEmotionLabel) + " (corrected)";
    if (predicted) out.emotionDetail = "Classified: " + scored(emotionName(*note->emotionLabel), note->emotionScore);
  } else if (classifying) {
    out.emotion = "Classifying…";
  } else if (predicted && note->emotionScore && !isClearMood(*note->emotionScore)) {
    // With sadness at 0.38 and fear at 0.31 this gives "Mixed: Sadness / Fear" and the detail
    // "Sadness 38 %, Fear 31 %". A runner-up that is missing or equals the top label gives
    // "Unclear: Sadness 38 %".
    out.mixed = true;
    const std::string top = emotionName(*note->emotionLabel);
    if (facts && facts->runnerUp && *facts->runnerUp != *note->emotionLabel) {
      out.emotion = "Mixed: " + top + " / " + emotionName(*facts->runnerUp);
      out.emotionDetail = scored(top, note->emotionScore) + ", " + scored(emotionName(*facts->runnerUp), facts->runnerUpScore);
    } else {
      out.emotion = "Unclear: " + scored(top, note->emotionScore);
    }
  } else if (predicted) {
    out.emotion = scored(emotionName(*note->emotionLabel), note->emotionScore);
  } else {
    out.emotion = "Not classified yet";
  }
  // The sentiment does not depend on `classifying`: a stored one stays in view while the emotion
  // reads "Classifying…".
  if (note && note->actualSentimentLabel) {
    out.sentiment = sentimentName(*note->actualSentimentLabel) + " (corrected)";
    if (note->sentimentLabel)
      out.sentimentDetail = "Classified: " + scored(sentimentName(*note->sentimentLabel), note->sentimentScore);
  } else if (note && note->sentimentLabel) {
    out.sentiment = scored(sentimentName(*note->sentimentLabel), note->sentimentScore);
  }
  return out;
}

}  // namespace penwick
