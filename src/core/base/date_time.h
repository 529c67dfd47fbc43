// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's one kind of time stamp, and its plain text form.
#include <chrono>
#include <string>

namespace penwick {

// An instant, microseconds since the Unix epoch. Shown in local time.
using DateTime = std::chrono::sys_time<std::chrono::microseconds>;

// A calendar day of the local time zone (the date a wall calendar shows),
// counted like std::chrono's days since 1970-01-01.
using LocalDay = std::chrono::sys_days;

LocalDay localDay(DateTime t);
// The first instant of that local day (midnight, or the first hour a clock
// change leaves it).
DateTime startOfLocalDay(LocalDay day);
// The same wall-clock time of day as `timeOfDay` has, on `day`.
DateTime atTimeOfDay(LocalDay day, DateTime timeOfDay);

// "YYYY-MM-DD HH:MM:SS.mmm" in local time, with three more digits when the
// microseconds are not zero; with utc=true the UTC wall clock followed by "Z".
std::string formatDateTime(DateTime t, bool utc = false);

}  // namespace penwick
