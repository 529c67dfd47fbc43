// SPDX-License-Identifier: GPL-3.0-or-later
// ISO 8601 date reader: any text either reads as nothing or as an instant that
// reads back the same when written as a UTC date-time with microseconds. Local
// times follow a zone with summer time, so gaps and repeated hours are met.
#include <stdlib.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string_view>

#include "base/iso_date.h"
#include "fuzz_check.h"

using namespace penwick;
using namespace std::chrono;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool zone = (setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1), tzset(), true);
  (void)zone;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<DateTime> t = parseIsoDate(text);
  if (!t) return 0;

  const auto day = floor<days>(*t);
  const year_month_day ymd{day};
  if (int(ymd.year()) < 0 || int(ymd.year()) > 9999) return 0;  // beyond what four digits can write
  const hh_mm_ss<microseconds> time{*t - day};
  char written[64];
  std::snprintf(written, sizeof written, "%04d-%02u-%02uT%02d:%02d:%02lld.%06lldZ", int(ymd.year()),
                unsigned(ymd.month()), unsigned(ymd.day()), int(time.hours().count()), int(time.minutes().count()),
                static_cast<long long>(time.seconds().count()), static_cast<long long>(time.subseconds().count()));
  const std::optional<DateTime> again = parseIsoDate(written);
  FUZZ_CHECK(again && *again == *t);
  return 0;
}
