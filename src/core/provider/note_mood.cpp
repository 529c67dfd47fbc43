// SPDX-License-Identifier: GPL-3.0-or-later
#include "provider/note_mood.h"

#include <sqlite3.h>

#include "provider/sqlite_db.h"

namespace penwick::note_mood {

namespace {

// Keeps at most one NoteMood row per note uuid, with facts about its classification. create makes
// the table and the trigger that must exist before keep and read can work; keep writes a row or
// replaces it, and read gives it back. Empty optionals are stored as SQL NULL and come back empty,
// so a missing value stays distinct from an empty string or a score of 0.
void bindText(sqlite3_stmt* s, int i, const std::optional<std::string>& v) {
  if (v)
    sqlite3_bind_text(s, i, v->data(), static_cast<int>(v->size()), SQLITE_TRANSIENT);
  else
    sqlite3_bind_null(s, i);
}

std::optional<std::string> columnText(sqlite3_stmt* s, int i) {
  if (sqlite3_column_type(s, i) == SQLITE_NULL) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, i)),
                     static_cast<std::size_t>(sqlite3_column_bytes(s, i)));
}

}  // namespace

// Both statements do nothing when their object exists, so this can run again on the same journal.
void create(SqliteDb& db) {
  db.exec(
      "CREATE TABLE IF NOT EXISTS NoteMood (uuid TEXT PRIMARY KEY NOT NULL, classifiedText TEXT,"
      " runnerUp TEXT, runnerUpScore REAL)");
  db.exec(
      "CREATE TRIGGER IF NOT EXISTS NoteMoodDelete AFTER DELETE ON Note BEGIN"
      " DELETE FROM NoteMood WHERE uuid = old.uuid; END");
}

// The upsert overwrites all three facts together: an empty optional clears the older value instead
// of leaving it beside a newer text.
void keep(SqliteDb& db, const std::string& uuid, const MoodFacts& facts) {
  sqlite3_stmt* s = db.prepare(
      "INSERT INTO NoteMood (uuid, classifiedText, runnerUp, runnerUpScore) VALUES (?1, ?2, ?3, ?4)"
      " ON CONFLICT(uuid) DO UPDATE SET classifiedText = excluded.classifiedText, runnerUp = excluded.runnerUp,"
      " runnerUpScore = excluded.runnerUpScore");
  sqlite3_bind_text(s, 1, uuid.data(), static_cast<int>(uuid.size()), SQLITE_TRANSIENT);
  bindText(s, 2, facts.classifiedText);
  bindText(s, 3, facts.runnerUp);
  if (facts.runnerUpScore)
    sqlite3_bind_double(s, 4, *facts.runnerUpScore);
  else
    sqlite3_bind_null(s, 4);
  db.run(s);
}

std::optional<MoodFacts> read(SqliteDb& db, const std::string& uuid) {
  sqlite3_stmt* s = db.prepare("SELECT classifiedText, runnerUp, runnerUpScore FROM NoteMood WHERE uuid = ?1");
  sqlite3_bind_text(s, 1, uuid.data(), static_cast<int>(uuid.size()), SQLITE_TRANSIENT);
  std::optional<MoodFacts> out;
  // uuid is the primary key, so one step settles it: a row, or SQLITE_DONE when nothing was kept.
  const int rc = sqlite3_step(s);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
    sqlite3_reset(s);
    throw StoreError(rc, db.error());
  }
  if (rc == SQLITE_ROW) {
    // A row whose columns are all NULL still gives a MoodFacts, unlike no row at all.
    out.emplace();
    out->classifiedText = columnText(s, 0);
    out->runnerUp = columnText(s, 1);
    if (sqlite3_column_type(s, 2) != SQLITE_NULL) out->runnerUpScore = sqlite3_column_double(s, 2);
  }
  sqlite3_reset(s);
  return out;
}

}  // namespace penwick::note_mood
