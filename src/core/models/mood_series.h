// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Mood over time: for each month (each week when the range is short) the
// number of notes of each emotion and the share of positive notes. A label the
// user gave counts instead of the prediction.
#include <algorithm>
#include <array>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "models/labels.h"
#include "models/note.h"

namespace penwick {

enum class MoodRange { kAll, kLast12Months, kLast3Months };

struct MoodBucket {
  DateTime start;  // local midnight of the month's first day or of the week's Monday
  DateTime end;    // start of the next bucket
  std::array<int, kEmotionCount> emotions{};  // in the order of kEmotionLabels
  int positive = 0;
  int withSentiment = 0;  // notes that have a sentiment, positive or not
  int notes = 0;          // all notes created in the bucket

  int emotionTotal() const;
  // positive / withSentiment, or a negative value when no note has a sentiment.
  double positiveShare() const;
};

struct MoodSeries {
  bool weekly = false;
  std::vector<MoodBucket> buckets;  // oldest first, consecutive
};

// Spans of at most this many weeks are shown week by week.
inline constexpr int kWeeklyUpToWeeks = 16;

// The empty buckets for notes created from `oldest` to `newest`: from the
// range's start (for kAll, `oldest`) to the bucket holding `now` (or `newest`,
// if later).
MoodSeries moodFrame(DateTime oldest, DateTime newest, MoodRange range, DateTime now);
// Counts one note into the bucket it was created in; nothing when it lies outside.
void addToSeries(MoodSeries& series, DateTime createdAt, const std::string* emotion, const std::string* sentiment);

namespace mood_detail {
inline const Note& ref(const NotePtr& note) { return *note; }
template <typename T>
const T& ref(const T& note) { return note; }
inline const std::string* text(const std::optional<std::string>& label) { return label ? &*label : nullptr; }
template <typename L>
const std::string* text(const L& label) { return label ? &*label : nullptr; }
}  // namespace mood_detail

// The series of `notes` (NotePtr, Note or NoteSummary elements; the store's
// rows serve as they are). Empty without notes.
template <typename Notes>
MoodSeries moodSeries(const Notes& notes, MoodRange range, DateTime now) {
  using mood_detail::ref;
  using mood_detail::text;
  auto it = std::begin(notes);
  if (it == std::end(notes)) return {};
  DateTime oldest = ref(*it).createdAt, newest = oldest;
  for (const auto& n : notes) {
    oldest = std::min(oldest, ref(n).createdAt);
    newest = std::max(newest, ref(n).createdAt);
  }
  MoodSeries series = moodFrame(oldest, newest, range, now);
  for (const auto& n : notes) {
    const auto& note = ref(n);
    const auto& emotion = note.actualEmotionLabel ? note.actualEmotionLabel : note.emotionLabel;
    const auto& sentiment = note.actualSentimentLabel ? note.actualSentimentLabel : note.sentimentLabel;
    addToSeries(series, note.createdAt, text(emotion), text(sentiment));
  }
  return series;
}

// "Dec 2026", or "Dec 14" for a week (its Monday), in local time.
std::string bucketLabel(const MoodBucket& bucket, bool weekly);

}  // namespace penwick
