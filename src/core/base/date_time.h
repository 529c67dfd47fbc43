#pragma once
// The program's one kind of time stamp, and its plain text form.
#include <chrono>
#include <string>

namespace penwick {

// An instant, microseconds since the Unix epoch. Shown in local time.
using DateTime = std::chrono::sys_time<std::chrono::microseconds>;

// "YYYY-MM-DD HH:MM:SS.mmm" in local time, with three more digits when the
// microseconds are not zero; with utc=true the UTC wall clock followed by "Z".
std::string formatDateTime(DateTime t, bool utc = false);

}  // namespace penwick
