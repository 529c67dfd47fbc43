// SPDX-License-Identifier: GPL-3.0-or-later
// The two display helpers of the notes list: excerpts and dates.
#include <gtest/gtest.h>
#include <unicode/timezone.h>

#include <cstdlib>
#include <ctime>

#include "base/display_text.h"
#include "test_support.h"

using namespace penwick;
using namespace std::chrono;

namespace {

// Checks how text is shortened for display, how dates are written in the user's locale and time
// zone, and how ICU date patterns are turned into Qt ones. Tables of cases go through the
// functions, with the case's name or input added to a failure. The date tests set the locale
// through environment variables held by ScopedEnv objects, which must stay alive while the
// formatting runs. The time zone is pinned once for that suite, before its first date is
// formatted. Lengths count UTF-16 code units, although the strings are UTF-8.
struct ExcerptCase {
  const char* name;
  std::string text;
  std::string excerpt;
};

// Here n counts copies, not bytes: 25 copies of a two-byte letter are 50 bytes but 25 code units.
std::string rep(const char* s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

const std::string kEmoji = "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 code units

}  // namespace

TEST(Excerpt, FirstLineCutAtTwentyCodeUnits) {
  // The dots appear from 20 units on, even when nothing was left out: 18 letters and a pair make
  // 20 and are kept whole, dots added. With 19 letters the pair would take units 20 and 21, so it
  // is dropped and 19 letters remain.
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
  // Dates follow LC_ALL, LC_TIME, then LANG; each test says which it has.
  std::vector<penwick::testing::ScopedEnv> locale(const char* all, const char* time, const char* lang) {
    std::vector<penwick::testing::ScopedEnv> env;
    // Keeps a null pointer apart from an empty string, so that a case can have a variable absent
    // or present but empty.
    auto value = [](const char* v) { return v ? std::optional<std::string>(v) : std::nullopt; };
    env.emplace_back("LC_ALL", value(all));
    env.emplace_back("LC_TIME", value(time));
    env.emplace_back("LANG", value(lang));
    return env;
  }

  static void SetUpTestSuite() {
    // Local time decides the text; pin it (ICU reads TZ once, on first use).
    setenv("TZ", "America/New_York", 1);
    tzset();
    // ICU keeps a default zone of its own, apart from the C library's that tzset updates, so both
    // are set. adoptDefault takes ownership of the new zone.
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("America/New_York"));
  }
};

TEST_F(DateString, SkeletonsInUsEnglishLocalTime) {
  // The result needs a name: a discarded one would be destroyed at the end of this statement,
  // before a date is formatted.
  auto env = locale(nullptr, nullptr, "C");
  // ICU's "jm" pattern puts a narrow no-break space (U+202F) before AM/PM.
  const std::string nnbsp = "\xE2\x80\xAF";
  struct Case {
    const char* name;
    long long utcSeconds;
    std::string text;
  };
  // The midnight case and the last one are 60 seconds apart, 1704085200 and 1704085140, yet fall
  // in different years in New York. In UTC both are on January 1.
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

TEST_F(DateString, LocaleComesFromLcAllThenLcTimeThenLang) {
  // The first variable that is not empty decides. In the last case LC_TIME is C, which means
  // en_US, and the German LANG behind it is not asked. Encodings such as .UTF-8 and modifiers such
  // as @euro are cut off.
  const struct {
    const char *all, *time, *lang, *name;
  } cases[] = {
      {nullptr, nullptr, nullptr, "en_US"},
      {nullptr, nullptr, "C", "en_US"},
      {nullptr, nullptr, "POSIX", "en_US"},
      {nullptr, nullptr, "C.UTF-8", "en_US"},
      {nullptr, nullptr, "de_DE.UTF-8", "de_DE"},
      {nullptr, "ja_JP.UTF-8", "de_DE.UTF-8", "ja_JP"},
      {"en_GB.UTF-8", "ja_JP.UTF-8", "de_DE.UTF-8", "en_GB"},
      {"", "", "de_DE@euro", "de_DE"},
      {nullptr, "C", "de_DE.UTF-8", "en_US"},
  };
  for (const auto& c : cases) {
    auto env = locale(c.all, c.time, c.lang);
    EXPECT_EQ(displayLocaleName(), c.name) << (c.lang ? c.lang : "-");
  }
}

// Each locale writes its own words, order and clock, and one form is as long
// as the longest of its dates needs.
TEST_F(DateString, EachFormInTheUsersLocale) {
  const std::string nnbsp = "\xE2\x80\xAF";
  const DateTime t{seconds{1702680120}};  // Fri 2023-12-15 17:42 in New York
  // firstDay follows ICU's numbering, where 1 is Sunday and 2 is Monday. The Japanese literals are
  // split before digits, which would otherwise be read as part of the hex escape.
  const struct {
    const char* lang;
    std::string full, medium, numeric;
    int firstDay;
  } cases[] = {
      {"C", "Fri, Dec 15, 2023 5:42" + nnbsp + "PM", "Dec 15, 2023 5:42" + nnbsp + "PM", "12/15/2023 5:42" + nnbsp + "PM", 1},
      {"de_DE.UTF-8", "Fr., 15. Dez. 2023 17:42", "15. Dez. 2023 17:42", "15.12.2023 17:42", 2},
      {"en_GB.UTF-8", "Fri, 15 Dec 2023 17:42", "15 Dec 2023 17:42", "15/12/2023 17:42", 2},
      {"ja_JP.UTF-8", "2023\xE5\xB9\xB4" "12\xE6\x9C\x88" "15\xE6\x97\xA5(\xE9\x87\x91) 17:42",
       "2023\xE5\xB9\xB4" "12\xE6\x9C\x88" "15\xE6\x97\xA5 17:42", "2023/12/15 17:42", 1},
  };
  for (const auto& c : cases) {
    // Lives for one round of the loop. The functions must look at the environment anew in each
    // round, since a locale remembered from the first would fail the others.
    auto env = locale(nullptr, nullptr, c.lang);
    EXPECT_EQ(formatDate(t, DateForm::kFull), c.full) << c.lang;
    EXPECT_EQ(toDateString(t), c.full) << c.lang;
    EXPECT_EQ(formatDate(t, DateForm::kMedium), c.medium) << c.lang;
    EXPECT_EQ(formatDate(t, DateForm::kNumeric), c.numeric) << c.lang;
    EXPECT_EQ(firstDayOfWeek(), c.firstDay) << c.lang;
  }
}

TEST(QtDateFormat, PatternsBecomeQtFieldsWithLiteralsQuoted) {
  // Spaces beside a quoted literal move into its quotes: d 'de' MMMM becomes d' de 'MMMM. A
  // doubled quote stays doubled, as it means an apostrophe in both notations. The era letter G has
  // no Qt field and is dropped, which leaves the space before it.
  const struct {
    const char* icu;
    const char* qt;
  } cases[] = {
      {"EEE, MMM d, y h:mm\xE2\x80\xAF" "a", "ddd, MMM d, yyyy h:mm\xE2\x80\xAF" "AP"},
      {"EEE, d. MMM y HH:mm", "ddd, d. MMM yyyy HH:mm"},
      {"y\xE5\xB9\xB4M\xE6\x9C\x88" "d\xE6\x97\xA5(EEE) H:mm", "yyyy\xE5\xB9\xB4M\xE6\x9C\x88" "d\xE6\x97\xA5(ddd) H:mm"},
      {"EEEE d 'de' MMMM 'de' y", "dddd d' de 'MMMM' de 'yyyy"},
      {"h 'o''clock' a", "h' o''clock 'AP"},
      {"dd/MM/yy G", "dd/MM/yy "},
  };
  for (const auto& c : cases) EXPECT_EQ(qtDateFormat(c.icu), c.qt) << c.icu;
}

TEST(Excerpt, FirstLineWholeUpToItsLimit) {
  EXPECT_EQ(firstLine("I could not sleep last night, the wind\nsecond"), "I could not sleep last night, the wind");
  // Without a second argument the limit is 300 units, and unlike an excerpt the cut line gets no
  // dots.
  EXPECT_EQ(firstLine(rep("a", 500)), rep("a", 300));
  // Nine letters and a pair are 11 units; a cut at 10 would halve the pair, so it is left out.
  EXPECT_EQ(firstLine(rep("a", 9) + kEmoji, 10), rep("a", 9));
  EXPECT_EQ(firstLine("\nsecond"), "");
}
