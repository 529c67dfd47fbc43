// SPDX-License-Identifier: GPL-3.0-or-later
#include "models/mood.h"

#include <algorithm>
#include <cmath>

namespace penwick {

namespace {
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
  if (!std::isfinite(score)) return "?";
  return std::to_string(static_cast<int>(std::lround(std::clamp(score, 0.0, 1.0) * 100))) + " %";
}

MoodText moodText(const Note* note, bool classifying) {
  MoodText out;
  const bool predicted = note && note->emotionLabel;
  if (note && note->actualEmotionLabel) {
    out.emotion = emotionName(*note->actualEmotionLabel) + " (corrected)";
    if (predicted) out.emotionDetail = "Classified: " + scored(emotionName(*note->emotionLabel), note->emotionScore);
  } else if (classifying) {
    out.emotion = "Classifying…";
  } else if (predicted) {
    out.emotion = scored(emotionName(*note->emotionLabel), note->emotionScore);
  } else {
    out.emotion = "Not classified yet";
  }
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
