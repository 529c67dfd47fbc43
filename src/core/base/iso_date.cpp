// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/iso_date.h"

#include <cerrno>
#include <chrono>
#include <ctime>

namespace penwick {

namespace {

// Parses a date strictly from left to right and turns it into an instant. The Cursor walks the
// text and steps forward only over what it has accepted; readAll fills Fields through readTime and
// readZone and succeeds only if no text is left over. parseIsoDate then checks the calendar date
// and converts, using the offset if a zone was read and the system's local time rules if not.
class Cursor {
 public:
  explicit Cursor(std::string_view s) : _s(s) {}
  bool done() const { return _i == _s.size(); }
  char peek() const { return done() ? '\0' : _s[_i]; }
  bool take(char c) {
    if (peek() != c) return false;
    ++_i;
    return true;
  }
  bool takeAny(char a, char b) { return take(a) || take(b); }
  // Exactly n digits as a number.
  bool digits(int n, int& out) {
    // The position moves only after all n digits have been accepted, so a failed call leaves the
    // cursor where it was.
    if (_s.size() - _i < static_cast<std::size_t>(n)) return false;
    int v = 0;
    for (int k = 0; k < n; ++k) {
      char c = _s[_i + k];
      if (c < '0' || c > '9') return false;
      v = v * 10 + (c - '0');
    }
    _i += n;
    out = v;
    return true;
  }
  bool atDigit() const { return peek() >= '0' && peek() <= '9'; }

 private:
  std::string_view _s;
  std::size_t _i = 0;
};

struct Fields {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  long micros = 0;
  bool hasZone = false;
  int offsetMinutes = 0;  // east of UTC
};

bool readTime(Cursor& c, Fields& f) {
  if (!c.digits(2, f.hour)) return false;
  // Either "hh:mm:ss" or "hhmmss"; the two are not mixed.
  bool extended = c.peek() == ':';
  if (extended ? c.take(':') : c.atDigit()) {
    if (!c.digits(2, f.minute)) return false;
    // In "17:4205" no colon follows the minute, so reading stops there and the leftover "05" makes
    // readAll fail.
    if (extended ? c.take(':') : c.atDigit()) {
      if (!c.digits(2, f.second)) return false;
      if (c.takeAny('.', ',')) {
        if (!c.atDigit()) return false;
        // The first digit is worth 100000 microseconds: ".123" adds 100000, 20000 and 3000. From
        // the seventh digit on the scale is 0, so digits are consumed but add nothing.
        long scale = 100000;
        while (c.atDigit()) {
          int d = 0;
          c.digits(1, d);
          f.micros += d * scale;
          scale /= 10;
        }
      }
    }
  }
  return f.hour <= 23 && f.minute <= 59 && f.second <= 59;
}

bool readZone(Cursor& c, Fields& f) {
  if (c.takeAny('Z', 'z')) {
    f.hasZone = true;
    return true;
  }
  int sign = c.take('+') ? 1 : c.take('-') ? -1 : 0;
  // Having no zone is not an error: hasZone stays false and the time is taken as local.
  if (sign == 0) return true;
  int hours = 0, minutes = 0;
  if (!c.digits(2, hours)) return false;
  if (c.take(':')) {
    if (!c.digits(2, minutes)) return false;
  } else if (c.atDigit() && !c.digits(2, minutes)) {
    return false;
  }
  if (hours > 23 || minutes > 59) return false;
  f.hasZone = true;
  // The sign covers the minutes too: "-0530" is -(5 * 60 + 30) = -330.
  f.offsetMinutes = sign * (hours * 60 + minutes);
  return true;
}

bool readAll(std::string_view text, Fields& f) {
  Cursor c(text);
  if (!c.digits(4, f.year)) return false;
  bool hyphens = c.take('-');
  if (!c.digits(2, f.month)) return false;
  // The first separator decides for both, so "2023-1215" is refused.
  if (hyphens && !c.take('-')) return false;
  if (!c.digits(2, f.day)) return false;
  if (c.takeAny('T', 't') || c.take(' ')) {
    if (!readTime(c, f)) return false;
    // One blank may stand before the zone, as in "2023-12-15 17:42:05 +0000".
    if (c.take(' ')) return readZone(c, f) && f.hasZone && c.done();
  }
  if (!readZone(c, f)) return false;
  return c.done();
}

}  // namespace

std::optional<DateTime> parseIsoDate(std::string_view text) {
  using namespace std::chrono;
  Fields f;
  if (!readAll(text, f)) return std::nullopt;
  year_month_day date{year{f.year}, month{static_cast<unsigned>(f.month)}, day{static_cast<unsigned>(f.day)}};
  // Rejects dates that have the right shape but do not exist, such as 30 February.
  if (!date.ok()) return std::nullopt;

  sys_seconds wholeSeconds;
  if (f.hasZone) {
    // The offset is subtracted because it lies east of UTC: 17:42 at +01:00 is 16:42 UTC.
    wholeSeconds = sys_days{date} + hours{f.hour} + minutes{f.minute} + seconds{f.second} - minutes{f.offsetMinutes};
  } else {
    // Local wall-clock time; mktime applies the zone rules for that date,
    // summer time included.
    std::tm tm{};
    tm.tm_year = f.year - 1900;
    tm.tm_mon = f.month - 1;
    tm.tm_mday = f.day;
    tm.tm_hour = f.hour;
    tm.tm_min = f.minute;
    tm.tm_sec = f.second;
    tm.tm_isdst = -1;
    errno = 0;
    std::time_t t = std::mktime(&tm);
    // -1 is also the valid instant one second before the epoch, so errno, cleared above, tells it
    // from a failure.
    if (t == static_cast<std::time_t>(-1) && errno != 0) return std::nullopt;
    wholeSeconds = sys_seconds{seconds{t}};
  }
  return time_point_cast<microseconds>(wholeSeconds) + microseconds{f.micros};
}

}  // namespace penwick
