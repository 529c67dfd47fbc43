#include "base/date_time.h"

#include <cstdio>
#include <ctime>

namespace penwick {

std::string formatDateTime(DateTime t, bool utc) {
  using namespace std::chrono;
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

}  // namespace penwick
