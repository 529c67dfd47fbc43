#include "utils/display_text.h"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace penwick {

std::string toDateString(DateTime t) {
  // Building the pattern generator is costly; the formatter is made once.
  thread_local std::unique_ptr<icu::SimpleDateFormat> fmt = [] {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale("en_US");
    std::unique_ptr<icu::DateTimePatternGenerator> gen(icu::DateTimePatternGenerator::createInstance(locale, status));
    icu::UnicodeString pattern = gen->getBestPattern("yMMMEd", status);
    pattern += " ";
    pattern += gen->getBestPattern("jm", status);
    auto f = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
    if (U_FAILURE(status)) throw std::runtime_error("ICU date format unavailable");
    return f;
  }();
  // Local time zone is ICU's default, which follows TZ.
  UDate ms = static_cast<UDate>(t.time_since_epoch().count() / 1000);
  icu::UnicodeString out;
  fmt->format(ms, out);
  std::string s;
  out.toUTF8String(s);
  return s;
}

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
