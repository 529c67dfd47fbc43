// The two display helpers of the notes list: excerpts and dates.
#include <gtest/gtest.h>
#include <unicode/timezone.h>

#include <cstdlib>
#include <ctime>

#include "base/display_text.h"

using namespace penwick;
using namespace std::chrono;

namespace {

struct ExcerptCase {
  const char* name;
  std::string text;
  std::string excerpt;
};

std::string rep(const char* s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

const std::string kEmoji = "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 code units

}  // namespace

TEST(Excerpt, FirstLineCutAtTwentyCodeUnits) {
  const ExcerptCase cases[] = {
      {"empty", "", ""},
      {"19 units stay whole", rep("a", 19), rep("a", 19)},
      {"exactly 20 units are cut", rep("a", 20), rep("a", 20) + "..."},
      {"25 units", rep("b", 25), rep("b", 20) + "..."},
      {"starts with a line break", "\nsecond line", ""},
      {"only the first line", "first\nsecond", "first"},
      {"CRLF ends the line", "one\r\ntwo", "one"},
      {"lone CR ends the line", "one\rtwo", "one"},
      {"long first line of several", rep("c", 30) + "\nmore", rep("c", 20) + "..."},
      {"accented letters are one unit each", rep("\xC3\xA9", 25), rep("\xC3\xA9", 20) + "..."},
      {"pair ending exactly at 20", rep("a", 18) + kEmoji, rep("a", 18) + kEmoji + "..."},
      {"pair inside the first 20", rep("a", 18) + kEmoji + "b", rep("a", 18) + kEmoji + "..."},
      {"pair across the cut is left out whole", rep("a", 19) + kEmoji, rep("a", 19) + "..."},
      {"short line with a pair", "hi " + kEmoji, "hi " + kEmoji},
  };
  for (const auto& c : cases) EXPECT_EQ(getExcerpt(c.text), c.excerpt) << c.name;
}

class DateString : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Local time decides the text; pin it (ICU reads TZ once, on first use).
    setenv("TZ", "America/New_York", 1);
    tzset();
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("America/New_York"));
  }
};

TEST_F(DateString, SkeletonsInUsEnglishLocalTime) {
  // ICU's "jm" pattern puts a narrow no-break space (U+202F) before AM/PM.
  const std::string nnbsp = "\xE2\x80\xAF";
  struct Case {
    const char* name;
    long long utcSeconds;
    std::string text;
  };
  const Case cases[] = {
      {"winter afternoon", 1702680120, "Fri, Dec 15, 2023 5:42" + nnbsp + "PM"},  // 22:42Z, EST
      {"summer morning", 1720098300, "Thu, Jul 4, 2024 9:05" + nnbsp + "AM"},     // 13:05Z, EDT
      {"midnight", 1704085200, "Mon, Jan 1, 2024 12:00" + nnbsp + "AM"},
      {"noon", 1704128400, "Mon, Jan 1, 2024 12:00" + nnbsp + "PM"},
      {"local date differs from UTC", 1704085140, "Sun, Dec 31, 2023 11:59" + nnbsp + "PM"},  // 04:59Z
  };
  for (const auto& c : cases) {
    DateTime t{seconds{c.utcSeconds}};
    EXPECT_EQ(toDateString(t), c.text) << c.name;
  }
}
