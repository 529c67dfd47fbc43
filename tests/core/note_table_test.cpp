// SPDX-License-Identifier: GPL-3.0-or-later
// The column table is the only description of the stored note; these check
// that what it builds keeps every field and that each write touches only what
// it owns.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>

#include "provider/note_table.h"

namespace penwick {
namespace {

using std::chrono::seconds;

// Writes notes to an in-memory SQLite table with the statements note_table builds, reads them back
// and compares them whole. Two notes made here with different tags and minutes share only their
// uuid, so the second lands on the first one's row and a field wrongly kept or overwritten shows
// up. The fixture creates the table before each test, and its helpers bind and read through
// note_table too. Tests that write more than once empty the table between rounds.
Note full(const char* tag, int minute) {
  const DateTime t = DateTime{seconds{1700000000 + 60 * minute}} + std::chrono::microseconds{123};
  const std::string s = tag;
  return Note{"the-uuid", t,          t + seconds{1},    "text " + s,    "title " + s, "sentiment " + s, 0.25 + minute,
              "emotion " + s, 0.5 + minute, "actual sentiment " + s, "actual emotion " + s, t + seconds{2}};
}

// A fresh fixture is built for each test and its database vanishes on closing, so no rows carry
// over.
class NoteTable : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, note_table::createStatement().c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  }
  // sqlite3_close refuses a connection that still has open statements, so whoever prepares one
  // must finalize it first.
  void TearDown() override { sqlite3_close(db); }

  void write(const std::string& sql, const Note& note) {
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr), SQLITE_OK) << sql;
    // One bind serves the insert and every upsert, so these statements must agree on their
    // parameters.
    note_table::bind(s, note);
    EXPECT_EQ(sqlite3_step(s), SQLITE_DONE) << sqlite3_errmsg(db);
    sqlite3_finalize(s);
  }

  std::vector<Note> readAll() {
    std::vector<Note> out;
    sqlite3_stmt* s = nullptr;
    // EXPECT rather than ASSERT, since a fatal assertion can return only from a void function.
    EXPECT_EQ(sqlite3_prepare_v2(db, note_table::selectStatement().c_str(), -1, &s, nullptr), SQLITE_OK);
    while (sqlite3_step(s) == SQLITE_ROW) out.push_back(note_table::read(s));
    sqlite3_finalize(s);
    return out;
  }

  sqlite3* db = nullptr;
};

TEST_F(NoteTable, EveryFieldSurvivesAWriteAndARead) {
  // Here the optional values must come back absent. The full note's 123 microseconds would be lost
  // if times were stored in milliseconds.
  const Note empty{"empty", DateTime{}, DateTime{}, ""};
  for (const Note& note : {full("a", 1), empty}) {
    sqlite3_exec(db, "DELETE FROM Note", nullptr, nullptr, nullptr);
    write(note_table::insertStatement(), note);
    auto stored = readAll();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0], note);
  }
}

TEST_F(NoteTable, TableHasTheColumnsInStoredOrder) {
  std::vector<std::string> names;
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, "SELECT name FROM pragma_table_info('Note') ORDER BY cid", -1, &s, nullptr);
  while (sqlite3_step(s) == SQLITE_ROW) names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
  sqlite3_finalize(s);
  EXPECT_EQ(names, note_table::columnNames());
}

// A write onto a stored note changes exactly the fields it owns; the user's
// labels and createdAt belong to no field-limited write, the title to a text save.
TEST_F(NoteTable, EachWriteOverwritesOnlyWhatItOwns) {
  using W = note_table::Write;
  using Field = std::function<void(Note& to, const Note& from)>;
  // These setters spell out who owns which field independently of note_table, so a new field in a
  // write has to be added here as well.
  const Field text = [](Note& to, const Note& from) {
    to.text = from.text;
    to.title = from.title;
  };
  const Field updated = [](Note& to, const Note& from) { to.updatedAt = from.updatedAt; };
  const Field prediction = [](Note& to, const Note& from) {
    to.sentimentLabel = from.sentimentLabel;
    to.sentimentScore = from.sentimentScore;
    to.emotionLabel = from.emotionLabel;
    to.emotionScore = from.emotionScore;
    to.predictionUpdatedAt = from.predictionUpdatedAt;
  };
  struct Case {
    const char* name;
    W write;
    std::vector<Field> owned;
  };
  const Case cases[] = {
      {"text", W::kText, {text, updated}},
      {"prediction", W::kPrediction, {prediction, updated}},
      {"whole", W::kWhole, {[](Note& to, const Note& from) { to = from; }}},
  };
  const Note before = full("old", 1), incoming = full("new", 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sqlite3_exec(db, "DELETE FROM Note", nullptr, nullptr, nullptr);
    write(note_table::insertStatement(), before);
    write(note_table::upsertStatement(c.write), incoming);
    // The expected note starts as the stored one and takes only the owned fields. After a text
    // write the title is "title new" and updatedAt is the incoming one, but sentimentScore stays
    // 1.25 instead of becoming 2.25.
    Note want = before;
    for (const Field& f : c.owned) f(want, incoming);
    auto stored = readAll();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0], want);
  }
  // A note not yet stored is inserted whole by any write.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sqlite3_exec(db, "DELETE FROM Note", nullptr, nullptr, nullptr);
    // With no row to conflict with, even the text write must store the labels and scores.
    write(note_table::upsertStatement(c.write), incoming);
    EXPECT_EQ(readAll(), std::vector<Note>{incoming});
  }
}

}  // namespace
}  // namespace penwick
