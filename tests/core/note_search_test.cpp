// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "base/paths.h"
#include "provider/note_search.h"
#include "provider/schema.h"
#include "provider/notes_provider.h"
#include "test_support.h"

using namespace penwick;
namespace fs = std::filesystem;

namespace {

class NoteSearchTest : public ::testing::Test {
 protected:
  std::unique_ptr<NotesProvider> open() { return std::make_unique<NotesProvider>(NotesProvider::immediate()); }

  Note write(NotesProvider& store, const std::string& text) {
    Note n = store.addNote();
    n.text = text;
    return store.updateNote(n);
  }

  // The texts of the rows a search gives, in order, read whole from the journal.
  static std::vector<std::string> texts(NotesProvider& store, const NoteFilter& filter) {
    std::vector<std::string> out;
    for (const NoteSummary& n : store.rows(filter)) out.push_back(store.find(n.uuid)->text);
    return out;
  }

  static int scalar(const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open(dataDir().append("default.sqlite").c_str(), &db);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    int v = s && sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
    sqlite3_finalize(s);
    sqlite3_close(db);
    return v;
  }

  penwick::testing::TempDataHome home;
};

}  // namespace

// Whatever is typed becomes quoted words: no FTS5 syntax gets through, and
// nothing typed makes the query fail.
TEST(FtsQuery, TypedTextNeverChangesTheSyntax) {
  struct Case {
    const char* typed;
    const char* query;
  } cases[] = {
      {"", ""},
      {"   ", ""},
      {"walk", "\"walk\"*"},
      {"  walk  the dog ", "\"walk\"* \"the\"* \"dog\"*"},
      {"NOT walk OR run", "\"NOT\"* \"walk\"* \"OR\"* \"run\"*"},
      {"\"quoted\" (group) col:umn ^start * - +", "\"quoted\"* \"group\"* \"col\"* \"umn\"* \"start\"*"},
      {"NEAR(a b, 2)", "\"NEAR\"* \"a\"* \"b\"* \"2\"*"},
      {"Zoë's café", "\"Zoë\"* \"s\"* \"café\"*"},
      {"!!! ???", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ftsQuery(c.typed), c.query) << c.typed;
}

TEST(MatchRanges, MarksWordsTheTermsStartWithoutCaseOrDiacritics) {
  const QString text = QStringLiteral("Zoë walked; WALKS are café-time. Unwalked.");
  auto ranges = matchRanges(text, searchTerms(QStringLiteral("walk zoe CAFE")));
  QList<QPair<int, int>> expected{{0, 3}, {4, 6}, {12, 5}, {22, 4}};
  EXPECT_EQ(ranges, expected);
  EXPECT_TRUE(matchRanges(text, {}).isEmpty());
  // The excerpt starts near the first match on its line.
  const QString long_ = QStringLiteral("First line\nsomething quite long before the word garden and after");
  EXPECT_EQ(matchExcerpt(long_, searchTerms(QStringLiteral("gard")), 20), QStringLiteral("…before the word gard"));
  EXPECT_EQ(matchExcerpt(long_, searchTerms(QStringLiteral("first")), 20), QStringLiteral("First line"));
}

TEST_F(NoteSearchTest, FindsPrefixesAcrossCaseAndDiacriticsNewestFirst) {
  auto store = open();
  write(*store, "Walked along the rivière with Zoë");
  write(*store, "rain, a book about GARDENS");
  write(*store, "garden work and a long walk");
  write(*store, "nothing here");
  struct Case {
    const char* typed;
    std::vector<std::string> found;
  } cases[] = {
      {"gard", {"garden work and a long walk", "rain, a book about GARDENS"}},
      {"riviere zoe", {"Walked along the rivière with Zoë"}},
      {"wal", {"garden work and a long walk", "Walked along the rivière with Zoë"}},
      {"walk garden", {"garden work and a long walk"}},
      {"NOT", {"nothing here"}},
      {"\"garden\" OR rain", {}},
      {"xyz", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(texts(*store, {c.typed}), c.found) << c.typed;
  // Nothing searchable typed: everything.
  EXPECT_EQ(store->rows({"  ?? "}).size(), 4u);
}

TEST_F(NoteSearchTest, IndexFollowsEveryWriteAndSurvivesReopening) {
  auto store = open();
  Note a = write(*store, "apples and pears");
  write(*store, "plums");
  Note edited = a;
  edited.text = "only cherries now";
  store->updateNote(edited);
  EXPECT_TRUE(store->rows({"apples"}).empty());
  EXPECT_EQ(store->rows({"cherr"}).size(), 1u);
  // A prediction does not touch the text; the index keeps it.
  store->updateNote(a, Dict{{"emotionLabel", std::string("joy")}, {"emotionScore", 0.9},
                            {"sentimentLabel", std::string("POSITIVE")}, {"sentimentScore", 0.8}});
  EXPECT_EQ(store->rows({"cherries"}).size(), 1u);
  Note removed = *store->deleteNote(a.uuid);
  EXPECT_TRUE(store->rows({"cherries"}).empty());
  store->restoreNote(removed);
  EXPECT_EQ(store->rows({"cherries"}).size(), 1u);
  store->upsertFromDict({{"uuid", std::string("imported")}, {"date", std::string("2024-01-01T00:00:00Z")},
                         {"text", std::string("imported plums")}, {"modifiedDate", std::string("2024-01-01T00:00:00Z")}},
                        {"uuid", "date", "text", "modifiedDate"});
  EXPECT_EQ(store->rows({"plums"}).size(), 2u);
  store.reset();
  store = open();
  EXPECT_EQ(store->rows({"plum"}).size(), 2u);
  EXPECT_EQ(store->rows({"cherries"}).size(), 1u);
  // The index agrees with the table's text, row by row.
  sqlite3* db = nullptr;
  sqlite3_open(dataDir().append("default.sqlite").c_str(), &db);
  EXPECT_EQ(sqlite3_exec(db, "INSERT INTO NoteText(NoteText, rank) VALUES ('integrity-check', 1)", nullptr, nullptr,
                         nullptr),
            SQLITE_OK)
      << sqlite3_errmsg(db);
  sqlite3_close(db);
}

TEST_F(NoteSearchTest, FiltersNarrowByEmotionSentimentAndDates) {
  auto store = open();
  auto at = [](int day) { return DateTime{} + std::chrono::days(19000 + day); };
  auto put = [&](const char* uuid, int day, const char* text, const char* emotion, const char* sentiment,
                 const char* userEmotion = nullptr) {
    Note n{uuid, at(day), at(day), text};
    n.emotionLabel = emotion;
    n.sentimentLabel = sentiment;
    if (userEmotion) n.actualEmotionLabel = userEmotion;
    store->restoreNote(n);
  };
  put("a", 1, "sunny walk", "joy", "POSITIVE");
  put("b", 2, "rainy walk", "sadness", "NEGATIVE");
  put("c", 3, "windy walk", "sadness", "POSITIVE", "joy");
  put("d", 4, "calm evening", "love", "POSITIVE");
  auto uuids = [&](const NoteFilter& f) {
    std::string out;
    for (const NoteSummary& n : store->rows(f)) out += n.uuid;
    return out;
  };
  NoteFilter joy;
  joy.emotion = "joy";
  EXPECT_EQ(uuids(joy), "ca");  // the user's label wins over the prediction
  NoteFilter positive;
  positive.sentiment = "POSITIVE";
  EXPECT_EQ(uuids(positive), "dca");
  NoteFilter days;
  days.from = at(2);
  days.until = at(4);
  EXPECT_EQ(uuids(days), "cb");
  NoteFilter all{"walk"};
  all.sentiment = "POSITIVE";
  all.from = at(2);
  EXPECT_EQ(uuids(all), "c");
}

// A journal written by the version before the index: opening it builds the
// index once and raises the schema version; the notes are untouched.
TEST_F(NoteSearchTest, JournalWithoutIndexGetsItOnOpen) {
  fs::create_directories(dataDir());
  fs::copy_file(fs::path(PENWICK_SOURCE_DIR) / "tests/fixtures/journal/version0.sqlite",
                dataDir() / "default.sqlite");
  ASSERT_EQ(scalar("PRAGMA user_version"), 0);
  {
    auto store = open();
    ASSERT_TRUE(store->isOpen()) << store->openError().value_or("");
    ASSERT_EQ(store->rows().size(), 3u);
    EXPECT_EQ(texts(*store, {"riviere"}), std::vector<std::string>{
                                                     "Walked along the rivière with Zoë; the café was closed"});
    EXPECT_EQ(store->rows({"garden"}).size(), 2u);
  }
  EXPECT_EQ(scalar("PRAGMA user_version"), schema::kVersion);
  // Three keep the index in step, one the tags and word counts, one the mood's facts.
  EXPECT_EQ(scalar("SELECT count(*) FROM sqlite_master WHERE type = 'trigger'"), 5);
  // A second open finds the index in place.
  auto store = open();
  EXPECT_EQ(store->rows({"tulips"}).size(), 1u);
}

// The n-th picked position, and the next one from anywhere, against a plain
// list of the picks: across word edges, at both ends, and with none.
TEST(RowPicks, FindsTheNthPickAndTheNextOne) {
  const std::vector<std::vector<std::size_t>> cases = {
      {}, {0}, {199}, {0, 63, 64, 127, 128, 199}, {5, 6, 7, 150}, {64}, {63, 191, 192},
  };
  for (const auto& picked : cases) {
    RowPicks picks(200);
    for (std::size_t p : picked) picks.pick(p);
    picks.finish();
    ASSERT_EQ(picks.count(), picked.size());
    for (std::size_t row = 0; row < picked.size(); ++row) EXPECT_EQ(picks.position(row), picked[row]);
    for (std::size_t from = 0; from <= 200; ++from) {
      auto it = std::lower_bound(picked.begin(), picked.end(), from);
      EXPECT_EQ(picks.next(from), it == picked.end() ? RowPicks::npos : *it) << from;
    }
  }
}

// A search over many notes is a count and the rows asked for: read from the
// far end, walked in order, found by uuid; a narrowed search keeps only the
// matches the filter lets through; nothing matching is an empty list.
TEST_F(NoteSearchTest, LargeResultsAreReadRowByRowInOrder) {
  auto store = open();
  std::vector<Note> notes;
  for (int i = 0; i < 1000; ++i) {
    const DateTime at = DateTime{} + std::chrono::days(19000) + std::chrono::minutes(i);
    Note n{"n" + std::to_string(i), at, at, i % 3 == 0 ? "tulips " + std::to_string(i) : "roses"};
    n.emotionLabel = i % 2 ? "joy" : "sadness";
    notes.push_back(n);
  }
  store->importNotes(notes);
  NoteRows rows = store->rows({"tulip"});
  ASSERT_EQ(rows.size(), 334u);
  EXPECT_EQ(rows[0].uuid, "n999");  // newest first
  EXPECT_EQ(rows[333].uuid, "n0");
  EXPECT_EQ(rows[200].uuid, "n" + std::to_string(999 - 3 * 200));
  std::size_t row = 0;
  for (const NoteSummary& n : rows) EXPECT_EQ(n.uuid, rows[row++].uuid);
  EXPECT_EQ(row, 334u);
  EXPECT_EQ(rows.indexOf("n3"), 332u);
  EXPECT_EQ(rows.indexOf("n1"), std::nullopt);  // listed, but not matching

  NoteFilter joyful{"tulip"};
  joyful.emotion = "joy";
  NoteRows narrowed = store->rows(joyful);
  ASSERT_EQ(narrowed.size(), 167u);  // the odd multiples of 3
  for (const NoteSummary& n : narrowed) EXPECT_EQ(std::stoi(n.uuid.substr(1)) % 6, 3) << n.uuid;

  NoteRows none = store->rows({"orchids"});
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(none.begin(), none.end());
  EXPECT_EQ(none.indexOf("n0"), std::nullopt);
}

// Rows handed out keep what they listed while the journal changes; the next
// search sees the change, and a note added at the head is told apart from a
// new list (so the list keeps its place).
TEST_F(NoteSearchTest, SearchingWhileTheJournalChanges) {
  auto store = open();
  Note old = write(*store, "tulips in the rain");
  write(*store, "roses");
  Note gone = write(*store, "tulips again");
  const NoteRows before = store->rows({"tulip"});
  ASSERT_EQ(before.size(), 2u);

  Note added = write(*store, "more tulips");
  const NoteRows after = store->rows({"tulip"});
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[0].uuid, added.uuid);
  EXPECT_EQ(after.addedAtHead(before), 1u);
  EXPECT_EQ(before.size(), 2u);
  EXPECT_EQ(before[0].uuid, gone.uuid);

  store->deleteNote(gone.uuid);
  const NoteRows fewer = store->rows({"tulip"});
  EXPECT_EQ(fewer.size(), 2u);
  EXPECT_EQ(fewer.indexOf(gone.uuid), std::nullopt);
  EXPECT_EQ(fewer.addedAtHead(after), std::nullopt);
  EXPECT_EQ(before[0].uuid, gone.uuid);  // the earlier rows still list it

  // Back from "Recently deleted" it is a new row of the journal: found again.
  store->restoreDeleted(gone.uuid);
  EXPECT_EQ(store->rows({"tulip"}).indexOf(gone.uuid), 1u);
  // A text edit moves nothing: the same rows, and no longer found by the old word.
  Note edited = old;
  edited.text = "daisies";
  store->updateNote(edited);
  EXPECT_EQ(store->rows({"tulip"}).indexOf(old.uuid), std::nullopt);
  EXPECT_EQ(store->rows({"dais"}).size(), 1u);
}
