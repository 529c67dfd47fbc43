// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the journal's dates and tags add up to, read with SQL (the store's
// members are defined in journal_stats.cpp): the writer's numbers, the notes
// of this day in earlier years, a month's days, and the tags.
#include <optional>
#include <string>

#include "base/date_time.h"

namespace penwick {

// One local day of a month with entries.
struct DayMark {
  LocalDay day;
  int entries = 0;
  // The emotion most of its classified notes have (the user's label winning;
  // a tie goes to the first in kEmotionLabels), none when none is classified.
  std::optional<std::string> emotion;
  bool operator==(const DayMark&) const = default;
};

// A tag (folded, without "#") and how many notes carry it.
struct TagCount {
  std::string tag;
  int notes = 0;
  bool operator==(const TagCount&) const = default;
};

}  // namespace penwick
