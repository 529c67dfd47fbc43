// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/date_time.h"

#include <cstdio>
#include <ctime>

namespace penwick {

// Turns instants into text and into days of the local calendar, and local days back into instants.
// One helper splits an instant into local fields, the other builds an instant from a day and a
// wall-clock time. Both work in whole seconds, and local results follow the process's time zone.
std::string formatDateTime(DateTime t, bool utc) {
  using namespace std::chrono;
  // Rounds down, not toward zero, so the fraction stays non-negative before 1970: -1 µs becomes
  // second -1 plus 999999 µs, printed as ".999" and then "999".
  auto secs = floor<seconds>(t);
  auto micros = (t - secs).count();
  std::time_t tt = system_clock::to_time_t(time_point_cast<system_clock::duration>(secs));
  std::tm tm{};
  if (utc)
    gmtime_r(&tt, &tm);
  else
    localtime_r(&tt, &tm);
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03lld", tm.tm_year + 1900, tm.tm_mon + 1,
                        tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<long long>(micros / 1000));
  std::string out(buf, n);
  if (micros % 1000 != 0) {
    std::snprintf(buf, sizeof buf, "%03lld", static_cast<long long>(micros % 1000));
    out += buf;
  }
  if (utc) out += 'Z';
  return out;
}

namespace {
std::tm localTm(DateTime t) {
  using namespace std::chrono;
  std::time_t tt = system_clock::to_time_t(time_point_cast<system_clock::duration>(floor<seconds>(t)));
  std::tm tm{};
  localtime_r(&tt, &tm);
  return tm;
}

DateTime fromLocal(LocalDay day, int hour, int minute, int second) {
  const std::chrono::year_month_day ymd{day};
  std::tm tm{};
  tm.tm_year = static_cast<int>(ymd.year()) - 1900;
  tm.tm_mon = static_cast<int>(static_cast<unsigned>(ymd.month())) - 1;
  tm.tm_mday = static_cast<int>(static_cast<unsigned>(ymd.day()));
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // Lets mktime work out whether daylight saving applies on that date; a fixed 0 or 1 could shift
  // the result by an hour.
  tm.tm_isdst = -1;
  return DateTime{std::chrono::seconds{std::mktime(&tm)}};
}
}  // namespace

LocalDay localDay(DateTime t) {
  const std::tm tm = localTm(t);
  return std::chrono::year_month_day{std::chrono::year{tm.tm_year + 1900},
                                     std::chrono::month{static_cast<unsigned>(tm.tm_mon + 1)},
                                     std::chrono::day{static_cast<unsigned>(tm.tm_mday)}};
}

DateTime startOfLocalDay(LocalDay day) {
  DateTime t = fromLocal(day, 0, 0, 0);
  // Where midnight does not exist, mktime may land on the day before.
  if (localDay(t) < day) t = fromLocal(day, 1, 0, 0);
  return t;
}

// The fraction of a second in `timeOfDay` is dropped: 10:15:30.250 gives 10:15:30.000 on `day`.
DateTime atTimeOfDay(LocalDay day, DateTime timeOfDay) {
  const std::tm tm = localTm(timeOfDay);
  return fromLocal(day, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

}  // namespace penwick
