#include "base/display_text.h"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>

namespace penwick {

namespace {
// `dateSkeleton` + " " + "jm" in en_US, local time. Building the pattern
// generator is costly; each formatter is made once per thread.
std::string formatDate(DateTime t, const char* dateSkeleton) {
  thread_local std::map<std::string, std::unique_ptr<icu::SimpleDateFormat>> formats;
  auto& fmt = formats[dateSkeleton];
  if (!fmt) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale("en_US");
    std::unique_ptr<icu::DateTimePatternGenerator> gen(icu::DateTimePatternGenerator::createInstance(locale, status));
    icu::UnicodeString pattern = gen->getBestPattern(dateSkeleton, status);
    pattern += " ";
    pattern += gen->getBestPattern("jm", status);
    fmt = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
    if (U_FAILURE(status)) {
      fmt.reset();
      throw std::runtime_error("ICU date format unavailable");
    }
  }
  // Local time zone is ICU's default, which follows TZ.
  UDate ms = static_cast<UDate>(t.time_since_epoch().count() / 1000);
  icu::UnicodeString out;
  fmt->format(ms, out);
  std::string s;
  out.toUTF8String(s);
  return s;
}
}  // namespace

std::string toDateString(DateTime t) { return formatDate(t, "yMMMEd"); }
std::string toShortDateString(DateTime t) { return formatDate(t, "yMd"); }

std::string getExcerpt(std::string_view text) {
  std::string_view line = text.substr(0, text.find_first_of("\r\n"));
  // Count UTF-16 code units while walking UTF-8; a 4-byte sequence is a surrogate pair.
  size_t units = 0, cut = 0;
  for (size_t i = 0; i < line.size() && units < 20;) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    size_t len = c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    units += len == 4 ? 2 : 1;
    i = std::min(i + len, line.size());
    if (units <= 20) cut = i;  // a pair straddling the cut is left out whole
  }
  if (units < 20) return std::string(line);
  return std::string(line.substr(0, cut)) + "...";
}

}  // namespace penwick
