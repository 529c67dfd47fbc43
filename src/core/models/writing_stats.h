// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The numbers a writer likes: entries, words, days written and streaks.
#include <cstdint>
#include <span>

#include "base/date_time.h"

namespace penwick {

struct WritingStats {
  std::int64_t entries = 0;
  std::int64_t words = 0;
  // Local days of today's month with at least one entry.
  int daysThisMonth = 0;
  // Consecutive local days with an entry, ending today, or yesterday while
  // today has none yet (the day is not over); 0 when neither has one.
  int currentStreak = 0;
  // The most consecutive local days with an entry, ever.
  int longestStreak = 0;
  bool operator==(const WritingStats&) const = default;
};

// The day counts of `stats` from the local days with an entry (ascending,
// each once) as seen on `today`. Days after today count toward the longest
// streak and this month, never toward the current streak.
void countDays(WritingStats& stats, std::span<const LocalDay> written, LocalDay today);

}  // namespace penwick
