// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Mood over time: for each month (each week when the range is short) the
// number of notes of each emotion and the share of positive notes. A label the
// user gave counts instead of the prediction.
#include <array>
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

// Buckets run from the range's start (for kAll, the oldest note) to the
// bucket holding `now` (or the newest note, if later). Empty without notes.
MoodSeries moodSeries(const std::vector<NotePtr>& notes, MoodRange range, DateTime now);

// "Dec 2026", or "Dec 14" for a week (its Monday), in local time.
std::string bucketLabel(const MoodBucket& bucket, bool weekly);

}  // namespace penwick
