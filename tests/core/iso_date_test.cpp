// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "base/iso_date.h"

using namespace penwick;
using namespace std::chrono;

namespace {

// Sets TZ for one test and puts the old value back.
class ScopedTz {
 public:
  explicit ScopedTz(const char* tz) {
    // The old value is copied into a string, because the pointer from getenv may no longer hold it
    // after setenv.
    if (const char* old = std::getenv("TZ")) _old = old;
    setenv("TZ", tz, 1);
    // Makes the C library take up the new zone now; changing the variable alone need not affect
    // later conversions.
    tzset();
  }
  ~ScopedTz() {
    if (_old)
      setenv("TZ", _old->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  // Empty when TZ was not set. The destructor then removes the variable, since an empty TZ is not
  // the same as none.
  std::optional<std::string> _old;
};

// Builds the expected instants from chrono's calendar alone, so they do not depend on TZ or on the
// parser.
DateTime utc(int y, unsigned m, unsigned d, int hh = 0, int mm = 0, int ss = 0, long us = 0) {
  return time_point_cast<microseconds>(sys_days{year{y} / m / d} + hours{hh} + minutes{mm} + seconds{ss}) +
         microseconds{us};
}

// Central European time written as a POSIX rule, so no zone files are needed.
constexpr const char* kBerlin = "CET-1CEST,M3.5.0,M10.5.0/3";

}  // namespace

// An offset is subtracted to reach UTC: 17:42:05+0130 is 16:12:05, and 23:30 at -01:00 on 31
// December falls in the next year. Digits beyond microseconds are cut, not rounded: .1234569 gives
// 123456.
TEST(IsoDate, ReadsInstantsWithAZone) {
  const std::vector<std::pair<const char*, DateTime>> cases = {
      {"2023-12-15T17:42:05Z", utc(2023, 12, 15, 17, 42, 5)},
      {"20231215T174205Z", utc(2023, 12, 15, 17, 42, 5)},
      {"2023-12-15 17:42Z", utc(2023, 12, 15, 17, 42)},
      {"2023-12-15T17Z", utc(2023, 12, 15, 17)},
      {"2023-12-15t17:42:05z", utc(2023, 12, 15, 17, 42, 5)},
      {"2023-12-15T17:42:05.5Z", utc(2023, 12, 15, 17, 42, 5, 500000)},
      {"2023-12-15T17:42:05,123456Z", utc(2023, 12, 15, 17, 42, 5, 123456)},
      {"2023-12-15T17:42:05.1234569Z", utc(2023, 12, 15, 17, 42, 5, 123456)},
      {"2023-12-15T17:42:05+01:00", utc(2023, 12, 15, 16, 42, 5)},
      {"2023-12-15T17:42:05+0130", utc(2023, 12, 15, 16, 12, 5)},
      {"2023-12-15T17:42:05-05", utc(2023, 12, 15, 22, 42, 5)},
      {"2023-12-15 17:42:05 +0000", utc(2023, 12, 15, 17, 42, 5)},
      {"2023-12-15 17:42 Z", utc(2023, 12, 15, 17, 42)},
      {"2023-12-31T23:30:00-01:00", utc(2024, 1, 1, 0, 30)},
      {"2024-02-29T00:00:00Z", utc(2024, 2, 29)},
      {"1969-07-20T20:17:40Z", utc(1969, 7, 20, 20, 17, 40)},
      {"2023-12-15Z", utc(2023, 12, 15)},
  };
  ScopedTz tz(kBerlin);  // a zone in the text wins over the local one
  for (const auto& [text, expected] : cases) EXPECT_EQ(parseIsoDate(text), expected) << text;
}

// The rule ends summer time on the last Sunday of October at 3:00 local time. 04:00 on that day
// lies after the repeated hour, so it has one meaning: +1, or 03:00 UTC.
TEST(IsoDate, ReadsLocalTimeWithoutAZone) {
  ScopedTz tz(kBerlin);
  const std::vector<std::pair<const char*, DateTime>> cases = {
      {"2023-12-15T17:42:05", utc(2023, 12, 15, 16, 42, 5)},         // winter, +1
      {"2023-07-01 12:00", utc(2023, 7, 1, 10)},                     // summer, +2
      {"2023-07-01T12:00:00.25", utc(2023, 7, 1, 10, 0, 0, 250000)},
      {"2023-07-01", utc(2023, 6, 30, 22)},                          // local midnight
      {"20231215", utc(2023, 12, 14, 23)},
      {"2023-10-29T04:00", utc(2023, 10, 29, 3)},                    // just after the change back
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parseIsoDate(text), expected) << text;
}

// The zone must be looked up again after TZ changes, not remembered from an earlier call. New
// York's rule is 4 hours behind UTC in July and 5 in January, so 09:30 becomes 14:30.
TEST(IsoDate, FollowsTheLocalZone) {
  {
    ScopedTz tz("UTC0");
    EXPECT_EQ(parseIsoDate("2023-07-01"), utc(2023, 7, 1));
  }
  {
    ScopedTz tz("EST5EDT,M3.2.0,M11.1.0");
    EXPECT_EQ(parseIsoDate("2023-07-01"), utc(2023, 7, 1, 4));
    EXPECT_EQ(parseIsoDate("2023-01-01 09:30"), utc(2023, 1, 1, 14, 30));
  }
}

// Besides impossible dates and times, this covers mixtures of the dashed and compact forms
// (2023-1215), stray spaces and incomplete offsets. A bare date may carry Z but not a numeric
// offset, and neither 24:00 nor second 60 is accepted.
TEST(IsoDate, RejectsWhatIsNotADate) {
  ScopedTz tz(kBerlin);
  for (const char* text :
       {"", "2023", "2023-12", "2023-13-01", "2023-00-10", "2023-02-29", "2023-04-31", "2023-12-32", "2023-12-00",
        "2023-1-5", "2023/12/15", "2023-1215", "202312-15", "15.12.2023", "2023-12-15T", "2023-12-15T24:00",
        "2023-12-15T17:60", "2023-12-15T17:42:60", "2023-12-15T1742:05", "2023-12-15T17:4205", "2023-12-15T17:42:05.",
        "2023-12-15T17:42:05+25:00", "2023-12-15T17:42:05+01:", "2023-12-15T17:42:05 ", " 2023-12-15",
        "2023-12-15 +01:00", "2023-12-15T17:42:05  Z", "2023-12-15T17:42:05 x",
        "2023-12-15  17:42", "2023-12-15T17:42:05ZZ", "2023-12-15X17:42", "abc", "2023-13-45"})
    EXPECT_EQ(parseIsoDate(text), std::nullopt) << '"' << text << '"';
}
