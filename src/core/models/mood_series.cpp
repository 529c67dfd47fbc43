// SPDX-License-Identifier: GPL-3.0-or-later
#include "models/mood_series.h"

#include "base/display_text.h"

#include <algorithm>
#include <ctime>

namespace penwick {

namespace {

using std::chrono::seconds;

// Lays out consecutive calendar buckets in local time and counts notes into them. moodFrame has to
// run first: it settles on weeks or months and makes each bucket end where the next one starts.
// addToSeries then relies on that order to find a note's bucket by binary search. The helpers
// split a time into local calendar fields, shift those and let mktime normalise the result.
std::tm localTm(DateTime t) {
  std::time_t secs = std::chrono::duration_cast<seconds>(t.time_since_epoch()).count();
  // The cast rounds toward zero, so a fractional time before 1970 has to step down: -0.5 s becomes
  // 0, then -1.
  if (t.time_since_epoch() < std::chrono::microseconds(0) && t.time_since_epoch() % seconds(1) != seconds(0)) --secs;
  std::tm tm{};
  localtime_r(&secs, &tm);
  return tm;
}

// Local midnight of a (normalised) calendar day.
DateTime localMidnight(int year, int month0, int day) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month0;
  tm.tm_mday = day;
  // Lets mktime work out whether summer time holds on that day; a fixed value could move midnight
  // by an hour.
  tm.tm_isdst = -1;
  return DateTime{std::chrono::duration_cast<std::chrono::microseconds>(seconds(std::mktime(&tm)))};
}

DateTime monthStart(DateTime t, int monthsLater = 0) {
  std::tm tm = localTm(t);
  // The month may leave 0 to 11: January (0) with -11 gives month -11, which mktime reads as
  // February of the year before.
  return localMidnight(tm.tm_year + 1900, tm.tm_mon + monthsLater, 1);
}

DateTime weekStart(DateTime t, int weeksLater = 0) {
  std::tm tm = localTm(t);
  // tm_wday counts from Sunday as 0, so Monday gives 0 and Sunday gives 6.
  int sinceMonday = (tm.tm_wday + 6) % 7;
  return localMidnight(tm.tm_year + 1900, tm.tm_mon, tm.tm_mday - sinceMonday + 7 * weeksLater);
}

}  // namespace

int MoodBucket::emotionTotal() const {
  int sum = 0;
  for (int n : emotions) sum += n;
  return sum;
}

double MoodBucket::positiveShare() const { return withSentiment ? double(positive) / withSentiment : -1.0; }

MoodSeries moodFrame(DateTime oldest, DateTime newest, MoodRange range, DateTime now) {
  MoodSeries series;
  // A note dated after `now` still gets a bucket.
  const DateTime last = std::max(now, newest);
  DateTime first;
  switch (range) {
    case MoodRange::kAll:
      first = oldest;
      break;
    case MoodRange::kLast12Months:
      first = monthStart(now, -11);
      break;
    case MoodRange::kLast3Months:
      first = monthStart(now, -2);
      break;
  }
  series.weekly = weekStart(last) - weekStart(first) <= std::chrono::weeks(kWeeklyUpToWeeks - 1);

  // Boundaries first (a few dozen calls into the time zone); each note is then
  // placed by a binary search: 100,000 notes cost no time-zone lookups.
  const DateTime from = series.weekly ? weekStart(first) : monthStart(first);
  std::vector<DateTime> starts;
  for (int i = 0;; ++i) {
    DateTime s = series.weekly ? weekStart(from, i) : monthStart(from, i);
    if (s > last) break;
    starts.push_back(s);
  }
  const DateTime end = series.weekly ? weekStart(from, int(starts.size())) : monthStart(from, int(starts.size()));
  series.buckets.resize(starts.size());
  for (size_t i = 0; i < starts.size(); ++i) {
    series.buckets[i].start = starts[i];
    series.buckets[i].end = i + 1 < starts.size() ? starts[i + 1] : end;
  }
  return series;
}

void addToSeries(MoodSeries& series, DateTime createdAt, const std::string* emotion, const std::string* sentiment) {
  auto& buckets = series.buckets;
  if (buckets.empty() || createdAt < buckets.front().start || createdAt >= buckets.back().end) return;
  // Finds the first bucket that starts after the note and steps back one; the range check above
  // ensures there is one to step back to.
  auto at = std::upper_bound(buckets.begin(), buckets.end(), createdAt,
                             [](DateTime t, const MoodBucket& b) { return t < b.start; }) -
            1;
  MoodBucket& b = *at;
  ++b.notes;
  // An emotion without an index still counts in `notes`, so emotionTotal can be lower than
  // `notes`.
  if (emotion)
    if (auto i = emotionIndex(*emotion)) ++b.emotions[*i];
  if (sentiment && (*sentiment == "POSITIVE" || *sentiment == "NEGATIVE")) {
    ++b.withSentiment;
    if (*sentiment == "POSITIVE") ++b.positive;
  }
}

std::string bucketLabel(const MoodBucket& bucket, bool weekly) {
  // In the user's language, as every date is; noon stands for the first day.
  return formatSkeleton(bucket.start + std::chrono::hours(12), weekly ? "MMMd" : "yMMM");
}

}  // namespace penwick
