// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unicode/timezone.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <random>

#include "base/clock_and_ids.h"
#include "base/paths.h"
#include "models/mood_series.h"
#include "provider/notes_provider.h"
#include "test_support.h"

using namespace penwick;
namespace fs = std::filesystem;

namespace {

// Local time with summer time, so month and week edges are not UTC's.
class MoodSeriesTest : public ::testing::Test {
 protected:
  // Both the C library and ICU keep a default zone of their own. The helpers below use the C
  // library's, so the two must agree or month edges would shift.
  void SetUp() override {
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    // ICU reads TZ once; an earlier test may have set its own.
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Europe/Berlin"));
  }
  void TearDown() override {
    unsetenv("TZ");
    tzset();
    // Comes after TZ is removed, so that ICU does not find Berlin again. adoptDefault takes
    // ownership of the zone object.
    icu::TimeZone::adoptDefault(icu::TimeZone::detectHostTimeZone());
  }
};

// Gives a local wall-clock time as a point in time. tm counts years from 1900 and months from 0.
// With tm_isdst at -1, mktime works out summer time for the day itself: midnight on April 1, 2025
// becomes 22:00 UTC on March 31.
DateTime local(int year, int month, int day, int hour = 12, int minute = 0) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_isdst = -1;
  return DateTime{std::chrono::seconds(std::mktime(&tm))};
}

// Makes a note with a random id whose creation and change times are equal. An empty optional means
// no such label.
NotePtr note(DateTime created, std::optional<std::string> emotion, std::optional<std::string> corrected = {},
             std::optional<std::string> sentiment = {}) {
  auto n = std::make_shared<Note>(Note{randomString(), created, created, "text"});
  n->emotionLabel = std::move(emotion);
  n->actualEmotionLabel = std::move(corrected);
  n->sentimentLabel = std::move(sentiment);
  return n;
}

// Gives the local month as "2024-06", the same form as the SQL query's first column, so both sides
// can be looked up by one key.
std::string monthKey(DateTime t) {
  std::time_t secs = std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
  std::tm tm{};
  localtime_r(&secs, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m", &tm);
  return buf;
}

}  // namespace

TEST_F(MoodSeriesTest, MonthlyCountsEqualAnSqlCountOverTheJournal) {
  penwick::testing::TempDataHome home;
  { NotesProvider create(NotesProvider::immediate()); }
  // The short-lived provider above has created the database with its Note table and is closed
  // again before this connection opens the file.
  const fs::path db = dataDir() / "default.sqlite";
  sqlite3* h = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
  // One transaction for all rows; otherwise SQLite would commit each insert on its own, which is
  // far slower.
  sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(h,
                     "INSERT INTO Note (uuid, createdAt, updatedAt, text, emotionLabel, actualEmotionLabel,"
                     " sentimentLabel, actualSentimentLabel) VALUES (?1, ?2, ?2, 'x', ?3, ?4, ?5, ?6)",
                     -1, &s, nullptr);
  // The fixed seed gives the same times and labels in each run, so a failure can be repeated.
  std::mt19937 rng(7);
  // Two of the eight entries are null, for notes without a label. Corrections are drawn with % 6
  // and so are always a real label.
  const char* emotions[] = {"sadness", "joy", "love", "anger", "fear", "surprise", nullptr, nullptr};
  const char* sentiments[] = {"NEGATIVE", "POSITIVE", nullptr};
  // Three years, with notes right on month edges too.
  const std::int64_t from = local(2023, 1, 1, 0, 0).time_since_epoch().count();
  const std::int64_t to = local(2026, 1, 1, 0, 0).time_since_epoch().count();
  for (int i = 0; i < 3000; ++i) {
    // Every 50th note lies exactly at local midnight on the first of a month: i = 50 gives 2025
    // (50 % 3 = 2) and March (1 + 50 % 12 = 3). Counting by UTC would put it in February.
    std::int64_t at = i % 50 == 0 ? local(2023 + i % 3, 1 + i % 12, 1, 0, 0).time_since_epoch().count()
                                  : from + std::int64_t(rng() % std::uint64_t(to - from));
    // SQLITE_STATIC lets SQLite keep the pointer, which is fine for string literals. The parameter
    // i is the column's number and hides the loop's i.
    auto bind = [&](int i, const char* v) {
      v ? sqlite3_bind_text(s, i, v, -1, SQLITE_STATIC) : sqlite3_bind_null(s, i);
    };
    std::string uuid = randomString();
    // SQLITE_TRANSIENT makes SQLite copy the id, because the binding outlasts this local string.
    sqlite3_bind_text(s, 1, uuid.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(s, 2, at);
    bind(3, emotions[rng() % 8]);
    bind(4, rng() % 5 == 0 ? emotions[rng() % 6] : nullptr);
    bind(5, sentiments[rng() % 3]);
    bind(6, rng() % 7 == 0 ? sentiments[rng() % 2] : nullptr);
    ASSERT_EQ(sqlite3_step(s), SQLITE_DONE);
    // A reset makes the statement ready for the next row but keeps its bindings, which is why
    // missing labels are bound as null explicitly.
    sqlite3_reset(s);
  }
  sqlite3_finalize(s);
  sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);

  // What SQL says, month by month in local time, the user's label first.
  std::map<std::string, std::array<int, kEmotionCount>> emotionCounts;
  std::map<std::string, std::pair<int, int>> positive;  // positive, with a sentiment
  // An independent count to compare with: createdAt is in microseconds, hence the division, and
  // coalesce prefers the correction. The numbers after GROUP BY mean the first three result
  // columns.
  sqlite3_prepare_v2(h,
                     "SELECT strftime('%Y-%m', createdAt / 1000000, 'unixepoch', 'localtime') AS month,"
                     " coalesce(actualEmotionLabel, emotionLabel), coalesce(actualSentimentLabel, sentimentLabel),"
                     " count(*) FROM Note GROUP BY 1, 2, 3",
                     -1, &s, nullptr);
  while (sqlite3_step(s) == SQLITE_ROW) {
    std::string month = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    int count = sqlite3_column_int(s, 3);
    // A null column means a note without that label, which adds nothing here. Dereferencing the
    // index is sound because only the six known labels were inserted.
    if (auto e = sqlite3_column_text(s, 1)) emotionCounts[month][*emotionIndex(reinterpret_cast<const char*>(e))] += count;
    if (auto t = sqlite3_column_text(s, 2)) {
      positive[month].second += count;
      if (std::string(reinterpret_cast<const char*>(t)) == "POSITIVE") positive[month].first += count;
    }
  }
  sqlite3_finalize(s);
  sqlite3_close(h);

  NotesProvider store(NotesProvider::immediate());
  // The dashboard's way: from the store's rows (summaries), no note read whole.
  MoodSeries series = moodSeries(store.rows(), MoodRange::kAll, local(2025, 12, 20));
  ASSERT_FALSE(series.weekly);
  // One bucket for each month from January 2023, that of the first note, to December 2025, that of
  // the given now: 3 × 12.
  ASSERT_EQ(series.buckets.size(), 36u);
  int notes = 0;
  for (const MoodBucket& b : series.buckets) {
    const std::string month = monthKey(b.start);
    // For a month without an SQL row, operator[] adds an entry of zeros, which is what an empty
    // bucket must hold.
    EXPECT_EQ(b.emotions, emotionCounts[month]) << month;
    EXPECT_EQ(b.positive, positive[month].first) << month;
    EXPECT_EQ(b.withSentiment, positive[month].second) << month;
    notes += b.notes;
  }
  // Notes without any label count too, so the sum shows that no note was lost or counted twice
  // between buckets.
  EXPECT_EQ(notes, 3000);
}

TEST_F(MoodSeriesTest, RangesAndTheirBuckets) {
  // Fixes the language of the labels compared below.
  penwick::testing::ScopedEnv c("LC_ALL", "C");
  const DateTime now = local(2026, 3, 18);  // a Wednesday
  std::vector<NotePtr> notes = {
      note(local(2024, 6, 1), "joy"),
      note(local(2025, 4, 1, 0, 0), "fear"),          // first day of the last twelve months
      note(local(2025, 3, 31, 23, 59), "anger"),      // the day before
      note(local(2026, 1, 1, 0, 0), "joy", "love"),   // first day of the last three months
      note(local(2026, 3, 15, 23, 59), "sadness"),    // Sunday: the week before now's
      note(local(2026, 3, 16, 0, 0), std::nullopt, {}, "POSITIVE"),  // Monday: now's week
  };
  MoodSeries all = moodSeries(notes, MoodRange::kAll, now);
  EXPECT_FALSE(all.weekly);
  // Seven months of 2024, twelve of 2025 and three of 2026.
  EXPECT_EQ(all.buckets.size(), 22u);  // June 2024 to March 2026
  EXPECT_EQ(bucketLabel(all.buckets.front(), false), "Jun 2024");

  MoodSeries year = moodSeries(notes, MoodRange::kLast12Months, now);
  ASSERT_EQ(year.buckets.size(), 12u);
  EXPECT_EQ(bucketLabel(year.buckets.front(), false), "Apr 2025");
  EXPECT_EQ(year.buckets.front().emotions[*emotionIndex("fear")], 1);
  EXPECT_EQ(year.buckets.front().emotionTotal(), 1);  // the anger of March 31 is outside
  // April 2025 is index 0, so January 2026 is index 9. The note there was labelled joy and
  // corrected to love, and only the correction counts.
  EXPECT_EQ(year.buckets[9].emotions[*emotionIndex("love")], 1);  // corrected label
  EXPECT_EQ(year.buckets[9].emotions[*emotionIndex("joy")], 0);

  MoodSeries quarter = moodSeries(notes, MoodRange::kLast3Months, now);
  ASSERT_TRUE(quarter.weekly);
  // The range begins on January 1, a Thursday, but a weekly bucket begins on its Monday, here in
  // the year before.
  EXPECT_EQ(bucketLabel(quarter.buckets.front(), true), "Dec 29");  // Monday of Jan 1's week
  EXPECT_EQ(bucketLabel(quarter.buckets.back(), true), "Mar 16");
  // The week of March 9 to 15. Its note was written in the last minute of Sunday and must not slip
  // into now's week.
  const MoodBucket& lastWeek = quarter.buckets[quarter.buckets.size() - 2];
  EXPECT_EQ(lastWeek.emotions[*emotionIndex("sadness")], 1);
  // This note has no emotion but still counts as a note.
  EXPECT_EQ(quarter.buckets.back().notes, 1);
  EXPECT_EQ(quarter.buckets.back().positiveShare(), 1.0);
  // A negative share means there is nothing to divide by, which keeps it apart from 0, where all
  // sentiments are negative.
  EXPECT_LT(lastWeek.positiveShare(), 0);  // no sentiment there

  // Without a first note there is no month to begin at, so there are no buckets.
  EXPECT_TRUE(moodSeries(std::vector<NotePtr>{}, MoodRange::kAll, now).buckets.empty());
  // A short journal is shown week by week even over all its time.
  EXPECT_TRUE(moodSeries(std::vector<NotePtr>{notes.back()}, MoodRange::kAll, now).weekly);
}

// The chart's labels are dates too: in the user's language, on the bucket's
// first day even where local midnight is far from UTC's.
TEST_F(MoodSeriesTest, BucketLabelsFollowTheUsersLocale) {
  // Midnight on June 1 in Berlin is 22:00 UTC on May 31, so a label formatted in UTC would say
  // May.
  const MoodBucket june{local(2024, 6, 1, 0, 0)};
  const MoodBucket week{local(2025, 12, 29, 0, 0)};
  // The Japanese strings are split where a digit follows a hex escape, since the compiler would
  // read that digit as part of the escape.
  const struct {
    const char* lang;
    std::string month, weekStart;
  } cases[] = {
      {"C", "Jun 2024", "Dec 29"},
      {"de_DE.UTF-8", "Juni 2024", "29. Dez."},
      {"en_GB.UTF-8", "Jun 2024", "29 Dec"},
      {"ja_JP.UTF-8", "2024\xE5\xB9\xB4" "6\xE6\x9C\x88", "12\xE6\x9C\x88" "29\xE6\x97\xA5"},
  };
  for (const auto& c : cases) {
    // Changed in each round within one process, so bucketLabel must look the locale up anew and
    // not keep the first one.
    penwick::testing::ScopedEnv lang("LC_ALL", c.lang);
    EXPECT_EQ(bucketLabel(june, false), c.month) << c.lang;
    EXPECT_EQ(bucketLabel(week, true), c.weekStart) << c.lang;
  }
}
