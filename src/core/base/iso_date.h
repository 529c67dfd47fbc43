// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// ISO 8601 dates and date-times as journals export them.
#include <optional>
#include <string_view>

#include "base/date_time.h"

namespace penwick {

// Reads a calendar date, "2023-12-15" or "20231215", optionally followed by a
// time of day after "T" or one blank ("17", "17:42", "17:42:05", "17:42:05.123",
// or the same without colons) and an optional zone: "Z" or a signed offset in
// hours with optional minutes ("+01", "+0130", "-05:00"), after a time also
// with one blank before it ("17:42:05 +0000"). Designators may be
// lower case. A value with a zone is that instant; one without is local time
// (TZ decides), a date alone is local midnight. Fractions beyond microseconds are
// cut off. Returns nothing for anything else, including impossible dates and times.
std::optional<DateTime> parseIsoDate(std::string_view text);

}  // namespace penwick
