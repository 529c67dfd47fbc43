// SPDX-License-Identifier: GPL-3.0-or-later
#include "models/writing_stats.h"

#include <algorithm>

namespace penwick {

// Recomputes the three day counts in one pass over the ascending days, carrying the length of the
// run that ends at each; entries and words stay as they were.
void countDays(WritingStats& stats, std::span<const LocalDay> written, LocalDay today) {
  using namespace std::chrono;
  const year_month thisMonth{year_month_day{today}.year(), year_month_day{today}.month()};
  stats.daysThisMonth = 0;
  stats.longestStreak = 0;
  stats.currentStreak = 0;
  int run = 0;
  for (std::size_t i = 0; i < written.size(); ++i) {
    const year_month_day ymd{written[i]};
    if (year_month{ymd.year(), ymd.month()} == thisMonth) ++stats.daysThisMonth;
    // Days 3, 4 and 6 give runs of 1, 2 and 1.
    run = i > 0 && written[i] - written[i - 1] == days{1} ? run + 1 : 1;
    stats.longestStreak = std::max(stats.longestStreak, run);
    // The run that reaches today, or yesterday, is the current one.
    if (written[i] == today || written[i] == today - days{1}) stats.currentStreak = run;
  }
}

}  // namespace penwick
