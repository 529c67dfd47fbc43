// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/display_text.h"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <map>
#include <tuple>
#include <memory>
#include <stdexcept>

namespace penwick {

namespace {

// Turns instants into text in the locale the environment names, and back-translates ICU patterns
// for Qt fields. A DateForm becomes a skeleton, formatFor turns the skeleton into a cached pattern
// and formatter, and formatWith applies it. The locale is read from the environment on each call
// and is part of the cache key, so a changed variable takes effect at the next call. The excerpt
// functions at the end are separate: they measure UTF-8 text in UTF-16 units without converting
// it.
const char* skeletonOf(DateForm form) {
  switch (form) {
    case DateForm::kFull: return "yMMMEd";
    case DateForm::kMedium: return "yMMMd";
    case DateForm::kNumeric: return "yMd";
  }
  return "yMMMEd";
}

struct Format {
  icu::UnicodeString pattern;
  std::unique_ptr<icu::SimpleDateFormat> formatter;
};

// The date skeleton's pattern, followed by a space and the time skeleton's
// when there is one, in the display locale. Building the pattern generator is
// costly; each is made once per thread and locale.
Format& formatFor(const char* dateSkeleton, const char* timeSkeleton) {
  // One cache per thread means a formatter is never shared between threads. References into a
  // std::map survive later insertions, so a returned Format stays valid as the cache grows.
  thread_local std::map<std::tuple<std::string, std::string, std::string>, Format> formats;
  const std::string localeName = displayLocaleName();
  Format& format = formats[{localeName, dateSkeleton, timeSkeleton ? timeSkeleton : ""}];
  // A build that threw leaves its entry without a formatter, so the next call tries again.
  if (!format.formatter) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale(localeName.c_str());
    std::unique_ptr<icu::DateTimePatternGenerator> gen(icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status)) throw std::runtime_error("ICU date patterns unavailable");
    icu::UnicodeString pattern = gen->getBestPattern(dateSkeleton, status);
    if (timeSkeleton) {
      pattern += " ";
      pattern += gen->getBestPattern(timeSkeleton, status);
    }
    auto formatter = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
    // ICU calls do nothing once status holds a failure, so this one check also covers the
    // getBestPattern calls above.
    if (U_FAILURE(status)) throw std::runtime_error("ICU date format unavailable");
    format.pattern = pattern;
    format.formatter = std::move(formatter);
  }
  return format;
}

Format& formatFor(DateForm form) { return formatFor(skeletonOf(form), "jm"); }

std::string utf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

std::string formatWith(Format& f, DateTime t) {
  // Local time zone is ICU's default, which follows TZ.
  icu::UnicodeString out;
  // UDate counts milliseconds; the division brings the microsecond count down to that.
  f.formatter->format(static_cast<UDate>(t.time_since_epoch().count() / 1000), out);
  return utf8(out);
}

}  // namespace

std::string displayLocaleName() {
  for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"}) {
    const char* value = std::getenv(variable);
    // A variable set to an empty string counts as unset, and the search moves on.
    if (!value || !*value) continue;
    std::string name(value);
    name = name.substr(0, name.find_first_of(".@"));
    // A C locale ends the search instead of passing to the next variable: LC_ALL=C.UTF-8 gives
    // en_US even when LANG is de_DE.UTF-8.
    if (name.empty() || name == "C" || name == "POSIX") break;
    return name;
  }
  return "en_US";
}

std::string formatDate(DateTime t, DateForm form) { return formatWith(formatFor(form), t); }

std::string formatSkeleton(DateTime t, const char* skeleton) { return formatWith(formatFor(skeleton, nullptr), t); }

std::string datePattern(DateForm form) { return utf8(formatFor(form).pattern); }

std::string formatDay(LocalDay day) {
  // Noon stands for the day: no clock change moves it to another date.
  return formatSkeleton(startOfLocalDay(day) + std::chrono::hours(12), skeletonOf(DateForm::kFull));
}

std::string toDateString(DateTime t) { return formatDate(t, DateForm::kFull); }
std::string toShortDateString(DateTime t) { return formatDate(t, DateForm::kNumeric); }

// Collects literal text until the next field that Qt can show, then writes it out before that
// field. Quoted and unquoted literals join into one run: "d 'de' MMMM" gathers " de " and becomes
// "d' de 'MMMM".
std::string qtDateFormat(std::string_view icu) {
  std::string out, literal;
  auto flushLiteral = [&] {
    if (literal.empty()) return;
    // Letters in plain text would read as fields; quote the run.
    bool letters = std::any_of(literal.begin(), literal.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '\'';
    });
    if (letters) {
      out += '\'';
      for (char c : literal) out += c == '\'' ? std::string("''") : std::string(1, c);
      out += '\'';
    } else {
      out += literal;
    }
    literal.clear();
  };
  for (std::size_t i = 0; i < icu.size();) {
    const char c = icu[i];
    if (c == '\'') {
      // '' is a quote; 'text' is literal text.
      if (i + 1 < icu.size() && icu[i + 1] == '\'') {
        literal += '\'';
        i += 2;
        continue;
      }
      // Inside quotes a doubled quote stands for one quote and the text goes on; a single one
      // closes it.
      std::size_t end = i + 1;
      for (;;) {
        std::size_t q = icu.find('\'', end);
        if (q == std::string_view::npos) {
          // Without a closing quote, the rest of the pattern is literal.
          literal += icu.substr(end);
          end = icu.size();
          break;
        }
        literal += icu.substr(end, q - end);
        if (q + 1 < icu.size() && icu[q + 1] == '\'') {
          literal += '\'';
          end = q + 2;
          continue;
        }
        end = q + 1;
        break;
      }
      i = end;
      continue;
    }
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
      literal += c;
      ++i;
      continue;
    }
    std::size_t n = 1;
    while (i + n < icu.size() && icu[i + n] == c) ++n;
    i += n;
    std::string field;
    switch (c) {
      // Only a run of exactly two letters means a two-digit year; a lone "y" becomes "yyyy".
      case 'y': case 'u': case 'Y': field = n == 2 ? "yy" : "yyyy"; break;
      case 'M': case 'L': field = n >= 4 ? "MMMM" : std::string(n, 'M'); break;
      case 'd': field = n >= 2 ? "dd" : "d"; break;
      // Qt writes weekday names as longer runs of the day letter, so "EEE" becomes "ddd" and
      // "EEEE" becomes "dddd".
      case 'E': case 'c': case 'e': field = n >= 4 ? "dddd" : "ddd"; break;
      case 'a': case 'b': case 'B': field = "AP"; break;
      case 'h': case 'K': field = n >= 2 ? "hh" : "h"; break;
      case 'H': case 'k': field = n >= 2 ? "HH" : "H"; break;
      case 'm': field = n >= 2 ? "mm" : "m"; break;
      case 's': field = n >= 2 ? "ss" : "s"; break;
      default: break;  // eras, zones, quarters: not shown in a date field
    }
    // The literal is not flushed for a dropped field, so the text on both sides of it merges into
    // one run.
    if (field.empty()) continue;
    flushLiteral();
    out += field;
  }
  flushLiteral();
  return out;
}

std::vector<DateTime> widestDateSamples() {
  std::vector<DateTime> samples;
  for (int month = 0; month < 12; ++month) {
    // The 22nd to the 28th: every weekday, two-digit days.
    for (int day = 22; day <= 28; ++day) {
      std::tm tm{};
      tm.tm_year = 2000 - 1900;
      tm.tm_mon = month;
      tm.tm_mday = day;
      // Two digits on a 24-hour clock and, as 10 PM, on a 12-hour one too.
      tm.tm_hour = 22;
      tm.tm_min = 58;
      // A negative value lets mktime work out whether summer time applies on that date.
      tm.tm_isdst = -1;
      samples.push_back(DateTime{std::chrono::seconds{std::mktime(&tm)}});
    }
  }
  return samples;
}

int firstDayOfWeek() {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(icu::Locale(displayLocaleName().c_str()), status));
  // Sunday is the fallback when ICU has no calendar for the locale.
  if (U_FAILURE(status)) return 1;
  return static_cast<int>(calendar->getFirstDayOfWeek(status));
}

namespace {
// The end of the first line of `text`, in bytes, and how many UTF-16 code
// units fit in `maxUnits` before it (a pair straddling the cut is left out whole).
std::pair<std::size_t, std::size_t> cutFirstLine(std::string_view line, std::size_t maxUnits) {
  std::size_t units = 0, cut = 0;
  for (std::size_t i = 0; i < line.size() && units < maxUnits;) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    // The lead byte gives the length of the sequence; a stray continuation byte counts as one
    // character of its own.
    std::size_t len = c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    // Characters of four UTF-8 bytes lie beyond U+FFFF and take a surrogate pair in UTF-16.
    units += len == 4 ? 2 : 1;
    // Keeps a sequence broken off at the end of the line from running past it.
    i = std::min(i + len, line.size());
    // With a limit of 20, a pair that follows 19 units brings the count to 21, so the cut stays
    // before the pair while the loop ends.
    if (units <= maxUnits) cut = i;
  }
  return {cut, units};
}
}  // namespace

std::string getExcerpt(std::string_view text) {
  std::string_view line = text.substr(0, text.find_first_of("\r\n"));
  auto [cut, units] = cutFirstLine(line, 20);
  // Fewer than 20 units means the loop ran out of line before it reached the limit, so nothing was
  // cut.
  if (units < 20) return std::string(line);
  return std::string(line.substr(0, cut)) + "...";
}

std::string firstLine(std::string_view text, std::size_t maxUnits) {
  std::string_view line = text.substr(0, text.find_first_of("\r\n"));
  return std::string(line.substr(0, cutFirstLine(line, maxUnits).first));
}

}  // namespace penwick
