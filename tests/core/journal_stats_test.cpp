// SPDX-License-Identifier: GPL-3.0-or-later
// What the journal's dates and tags add up to, read from SQL: the writer's
// numbers checked against a brute-force count over a generated journal, the
// notes of this day in earlier years, a month's days and the tags.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <random>
#include <set>
#include <sstream>

#include "base/paths.h"
#include "models/writing_stats.h"
#include "provider/note_search.h"
#include "provider/notes_provider.h"
#include "test_support.h"

using namespace penwick;
using namespace std::chrono;

namespace penwick {
// Readable failures.
void PrintTo(const WritingStats& s, std::ostream* out) {
  *out << "{entries " << s.entries << ", words " << s.words << ", this month " << s.daysThisMonth << ", current "
       << s.currentStreak << ", longest " << s.longestStreak << "}";
}
void PrintTo(const DayMark& m, std::ostream* out) {
  const year_month_day d{m.day};
  *out << "{" << int(d.year()) << "-" << unsigned(d.month()) << "-" << unsigned(d.day()) << " x" << m.entries << " "
       << m.emotion.value_or("-") << "}";
}
}  // namespace penwick

namespace {

std::string dayText(LocalDay day) {
  const year_month_day d{day};
  return std::to_string(int(d.year())) + "-" + std::to_string(unsigned(d.month())) + "-" +
         std::to_string(unsigned(d.day()));
}

// Berlin: clocks go forward on 2026-03-29 and back on 2025-10-26.
class JournalStatsTest : public ::testing::Test {
 protected:
  void SetUp() override { tzset(); }
  void TearDown() override {
    _tz.reset();
    tzset();
  }

  static DateTime local(int y, int mo, int d, int h = 12, int mi = 0) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_isdst = -1;
    return DateTime{seconds{std::mktime(&tm)}};
  }
  static LocalDay day(int y, int mo, int d) { return LocalDay{year{y} / mo / d}; }

  NotesProvider& store() {
    if (!_store) _store = std::make_unique<NotesProvider>(NotesProvider::immediate());
    return *_store;
  }
  void put(const std::string& uuid, DateTime at, const std::string& text,
           std::optional<std::string> emotion = std::nullopt, std::optional<std::string> corrected = std::nullopt) {
    Note n{uuid, at, at, text};
    n.emotionLabel = std::move(emotion);
    n.actualEmotionLabel = std::move(corrected);
    store().restoreNote(n);
  }

  std::optional<penwick::testing::ScopedEnv> _tz{std::in_place, "TZ", "Europe/Berlin"};
  penwick::testing::TempDataHome home;
  std::unique_ptr<NotesProvider> _store;
};

// Counted the slow, obvious way from the notes themselves.
WritingStats bruteForce(const std::vector<Note>& notes, LocalDay today) {
  WritingStats stats;
  std::set<LocalDay> written;
  for (const Note& n : notes) {
    ++stats.entries;
    std::istringstream words(n.text);
    for (std::string w; words >> w;)
      if (std::any_of(w.begin(), w.end(), [](unsigned char c) { return std::isalnum(c); })) ++stats.words;
    std::time_t t = duration_cast<seconds>(n.createdAt.time_since_epoch()).count();
    std::tm tm{};
    localtime_r(&t, &tm);
    written.insert(LocalDay{year{tm.tm_year + 1900} / (tm.tm_mon + 1) / tm.tm_mday});
  }
  const year_month_day now{today};
  for (LocalDay d : written) {
    const year_month_day ymd{d};
    if (ymd.year() == now.year() && ymd.month() == now.month()) ++stats.daysThisMonth;
    if (written.contains(d - days{1})) continue;  // not the first day of a run
    int run = 0;
    while (written.contains(d + days{run})) ++run;
    stats.longestStreak = std::max(stats.longestStreak, run);
  }
  LocalDay end = written.contains(today) ? today : today - days{1};
  while (written.contains(end - days{stats.currentStreak})) ++stats.currentStreak;
  return stats;
}

}  // namespace

TEST_F(JournalStatsTest, WritingStatsMatchABruteForceCountOfAGeneratedJournal) {
  std::mt19937 random(26);
  const char* words[] = {"river", "quiet", "don't", "over-think", "2024", "#walk", "\xE2\x80\x94", "caf\xC3\xA9"};
  std::vector<Note> notes;
  // Three years up to the day clocks go forward, written on about half the
  // days, some days twice, at times that sit next to local midnight.
  const LocalDay last = day(2026, 3, 29);
  int id = 0;
  for (LocalDay d = last - days{3 * 365}; d <= last; d += days{1}) {
    if (random() % 100 < 45 && d < last - days{1}) continue;
    const year_month_day ymd{d};
    for (int k = 1 + static_cast<int>(random() % 3); k > 0; --k) {
      const int minutes[] = {5, 12 * 60, 23 * 60 + 55};
      const int m = minutes[random() % 3];
      std::string text;
      for (int w = static_cast<int>(random() % 12); w > 0; --w) text += std::string(words[random() % 8]) + " ";
      notes.push_back({"n" + std::to_string(id++),
                       local(int(ymd.year()), int(unsigned(ymd.month())), int(unsigned(ymd.day())), m / 60, m % 60),
                       {}, text});
      notes.back().updatedAt = notes.back().createdAt;
      store().restoreNote(notes.back());
    }
  }
  // One more text saved over, one deleted: the numbers follow the journal as it is now.
  Note edited = notes[10];
  edited.text = "now four plain words";
  store().updateNote(edited);
  notes[10].text = edited.text;
  store().deleteNote(notes[20].uuid);
  notes.erase(notes.begin() + 20);

  for (LocalDay today : {last, last + days{1}, last + days{2}, day(2025, 10, 26), day(2024, 6, 1), day(2023, 3, 31)}) {
    // Notes after `today` stay in every count; they only never extend today's streak.
    const WritingStats expected = bruteForce(notes, today);
    EXPECT_EQ(store().writingStats(today), expected) << dayText(today);
  }
  const WritingStats atLast = store().writingStats(last);
  EXPECT_GE(atLast.currentStreak, 2);  // the last two days are always written
  EXPECT_EQ(store().writingStats(last + days{2}).currentStreak, 0);
}

TEST(WritingStats, StreaksOfHandMadeDays) {
  const LocalDay today = LocalDay{year{2026} / 5 / 10};
  auto at = [&](int offset) { return today + days{offset}; };
  const struct {
    const char* name;
    std::vector<LocalDay> days;
    int current, longest, thisMonth;
  } cases[] = {
      {"nothing written", {}, 0, 0, 0},
      {"today alone", {at(0)}, 1, 1, 1},
      {"up to yesterday: the day is not over", {at(-3), at(-2), at(-1)}, 3, 3, 3},
      {"a gap before today ends it", {at(-3), at(-2)}, 0, 2, 2},
      {"a longer run earlier", {at(-20), at(-19), at(-18), at(-17), at(-1), at(0)}, 2, 4, 2},
      {"a day ahead is no part of today's run", {at(0), at(1), at(2)}, 1, 3, 3},
      {"last month's days count for the streak, not this month", {at(-11), at(-10), at(0)}, 1, 2, 1},
  };
  for (const auto& c : cases) {
    WritingStats s;
    countDays(s, c.days, today);
    EXPECT_EQ(s.currentStreak, c.current) << c.name;
    EXPECT_EQ(s.longestStreak, c.longest) << c.name;
    EXPECT_EQ(s.daysThisMonth, c.thisMonth) << c.name;
  }
}

TEST_F(JournalStatsTest, OnThisDayFindsTheSameDateInEarlierYearsNewestFirst) {
  put("2024", local(2024, 3, 29, 8), "a");
  put("2023-late", local(2023, 3, 29, 23, 59), "b");
  put("2023-early", local(2023, 3, 29, 0, 1), "c");
  put("day-before", local(2025, 3, 28, 23, 59), "d");
  put("day-after", local(2022, 3, 30, 0, 0), "e");
  put("this-year", local(2026, 3, 29, 7), "f");
  put("leap", local(2020, 2, 29), "g");
  put("not-leap", local(2023, 3, 1), "h");
  auto uuids = [&](LocalDay today) {
    std::vector<std::string> out;
    for (const Note& n : store().onThisDay(today)) out.push_back(n.uuid);
    return out;
  };
  EXPECT_EQ(uuids(day(2026, 3, 29)), (std::vector<std::string>{"2024", "2023-late", "2023-early"}));
  // The 29th of February has its day only in leap years.
  EXPECT_EQ(uuids(day(2024, 2, 29)), std::vector<std::string>{"leap"});
  EXPECT_EQ(uuids(day(2026, 1, 1)), std::vector<std::string>{});
  EXPECT_EQ(store().onThisDay(day(2026, 3, 29)).front().text, "a");
}

TEST_F(JournalStatsTest, MonthMarksCountEachDayAndItsMostCommonMood) {
  put("a", local(2025, 10, 1, 0, 0), "", "joy");
  put("b", local(2025, 10, 1, 12), "", "joy");
  put("c", local(2025, 10, 1, 23, 59), "", "sadness");
  put("d", local(2025, 10, 26, 2, 30), "", "anger", "love");  // the night clocks go back; corrected
  put("e", local(2025, 10, 26, 9), "", "fear");               // a tie: love comes first
  put("f", local(2025, 10, 31, 23, 59), "");                  // not classified
  put("before", local(2025, 9, 30, 23, 59), "", "joy");
  put("after", local(2025, 11, 1, 0, 0), "", "joy");
  const std::vector<DayMark> expected{
      {day(2025, 10, 1), 3, "joy"},
      {day(2025, 10, 26), 2, "love"},
      {day(2025, 10, 31), 1, std::nullopt},
  };
  EXPECT_EQ(store().monthMarks(year{2025} / 10), expected);
  EXPECT_EQ(store().monthMarks(year{2025} / 12), std::vector<DayMark>{});
}

TEST_F(JournalStatsTest, TagsFollowEveryWriteInTheSameTransaction) {
  put("a", local(2025, 1, 1), "#walk by the #sea");
  put("b", local(2025, 1, 2), "a #Walk again");
  put("c", local(2025, 1, 3), "no tags at all");
  EXPECT_EQ(store().tagCounts(), (std::vector<TagCount>{{"walk", 2}, {"sea", 1}}));
  Note b = *store().find("b");
  b.text = "only the #sea now";
  store().updateNote(b);
  EXPECT_EQ(store().tagCounts(), (std::vector<TagCount>{{"sea", 2}, {"walk", 1}}));
  store().deleteNote("a");
  EXPECT_EQ(store().tagCounts(), (std::vector<TagCount>{{"sea", 1}}));
  EXPECT_EQ(store().notesTagged("sea"), std::unordered_set<std::string>{"b"});
  // An imported row brings its tags too.
  store().upsertFromDict({{"uuid", std::string("d")}, {"date", std::string("2025-02-01")},
                          {"text", std::string("#sea #swim")}, {"modifiedDate", std::string("2025-02-01")}},
                         {"uuid", "date", "text", "modifiedDate"});
  EXPECT_EQ(store().tagCounts(), (std::vector<TagCount>{{"sea", 2}, {"swim", 1}}));
  EXPECT_EQ(store().writingStats(day(2025, 2, 1)).words, 4 + 4 + 2);
}

// A journal of the version before tags and titles: opening it adds them, from
// the notes it holds, and searches titles from then on.
TEST_F(JournalStatsTest, AnEarlierJournalGetsTagsAndTitleSearchOnOpen) {
  put("old", local(2025, 1, 1), "an old #walk");
  _store.reset();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dataDir() / "default.sqlite").c_str(), &db), SQLITE_OK);
  for (const char* sql : {
           "DROP TRIGGER NoteFactsDelete", "DROP TABLE NoteTag", "DROP TABLE NoteWords",
           "DROP TRIGGER NoteTextInsert", "DROP TRIGGER NoteTextDelete", "DROP TRIGGER NoteTextUpdate",
           "DROP TABLE NoteText",
           "CREATE VIRTUAL TABLE NoteText USING fts5(text, content='Note', content_rowid='rowid')",
           "INSERT INTO NoteText(NoteText) VALUES ('rebuild')",
           "UPDATE Note SET title = 'Harbour'",
           "PRAGMA user_version = 1",
       })
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
  sqlite3_close(db);
  EXPECT_EQ(store().tagCounts(), (std::vector<TagCount>{{"walk", 1}}));
  EXPECT_EQ(store().writingStats(day(2025, 1, 1)).words, 3);
  EXPECT_EQ(store().rows({"harb"}).size(), 1u);
  EXPECT_EQ(store().rows({"walk"}).size(), 1u);
}

// The calendar's day and a tag narrow the list, with the words and the other
// filters; the day is the local one.
TEST_F(JournalStatsTest, DayAndTagNarrowTheList) {
  put("late", local(2025, 3, 1, 23, 59), "the #sea at night");
  put("early", local(2025, 3, 2, 0, 0), "a #walk by the #Sea");
  put("other", local(2025, 3, 2, 12), "no tag, the sea");
  auto uuids = [&](NoteFilter f) {
    std::vector<std::string> out;
    for (const NoteSummary& n : store().rows(f)) out.push_back(n.uuid);
    return out;
  };
  NoteFilter day;
  day.day = LocalDay{year{2025} / 3 / 2};
  EXPECT_EQ(uuids(day), (std::vector<std::string>{"other", "early"}));
  NoteFilter tag;
  tag.tag = "sea";
  EXPECT_EQ(uuids(tag), (std::vector<std::string>{"early", "late"}));
  NoteFilter both = tag;
  both.day = day.day;
  EXPECT_EQ(uuids(both), std::vector<std::string>{"early"});
  both.query = "walk";
  EXPECT_EQ(uuids(both), std::vector<std::string>{"early"});
  both.query = "night";
  EXPECT_EQ(uuids(both), std::vector<std::string>{});
  EXPECT_FALSE(both.empty());
}

// A date the user sets moves the note in the list and changes nothing else;
// a note can be started on a chosen day.
TEST_F(JournalStatsTest, TheUsersDateMovesTheNoteAndKeepsTheRest) {
  put("a", local(2025, 5, 1), "first", "joy");
  put("b", local(2025, 5, 2), "second");
  Note before = *store().find("a");
  store().setCreatedAt("a", local(2025, 5, 3, 21, 30));
  EXPECT_EQ(store().rows()[0].uuid, "a");
  Note after = *store().find("a");
  EXPECT_EQ(after.createdAt, local(2025, 5, 3, 21, 30));
  EXPECT_GT(after.updatedAt, before.updatedAt);
  after.createdAt = before.createdAt;
  after.updatedAt = before.updatedAt;
  EXPECT_EQ(after, before);
  // Read back from the file, the same.
  _store.reset();
  EXPECT_EQ(store().find("a")->createdAt, local(2025, 5, 3, 21, 30));
  EXPECT_EQ(store().monthMarks(year{2025} / 5).back().day, day(2025, 5, 3));
  EXPECT_THROW(store().setCreatedAt("missing", local(2025, 1, 1)), std::runtime_error);

  Note added = store().addNote(local(2024, 12, 24, 18));
  EXPECT_EQ(added.createdAt, local(2024, 12, 24, 18));
  EXPECT_EQ(store().rows()[store().rows().size() - 1].uuid, added.uuid);
}
