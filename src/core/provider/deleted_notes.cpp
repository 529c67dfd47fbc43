// SPDX-License-Identifier: GPL-3.0-or-later
#include "provider/deleted_notes.h"

#include <sqlite3.h>

#include "base/display_text.h"
#include "provider/note_table.h"
#include "provider/sqlite_db.h"

namespace penwick {

// Keeps deleted notes in a table of their own. moveIn copies a row out of Note and then deletes it
// there, list reads short previews, read fetches one whole note, and remove and removeAll drop
// rows for good. goesAt only computes when a note is due; nothing here acts on it, so a caller has
// to pass removeAll the cutoff. The table from create must exist before the other calls.
DateTime DeletedNote::goesAt() const { return deletedAt + deleted_notes::kKeep; }

namespace deleted_notes {

namespace {
// SQLITE_STATIC means SQLite keeps the pointer without copying, so `uuid` must stay alive and
// unchanged until the statement has run.
void bindUuid(sqlite3_stmt* s, const std::string& uuid) {
  sqlite3_bind_text(s, 1, uuid.data(), static_cast<int>(uuid.size()), SQLITE_STATIC);
}
DateTime timeAt(sqlite3_stmt* s, int i) { return DateTime{std::chrono::microseconds{sqlite3_column_int64(s, i)}}; }
}  // namespace

void create(SqliteDb& db) {
  db.exec(note_table::createDeletedStatement().c_str());
  db.exec("CREATE INDEX IF NOT EXISTS NoteDeletedByTime ON NoteDeleted(deletedAt)");
}

bool moveIn(SqliteDb& db, const std::string& uuid, DateTime at) {
  // A note deleted before under the same uuid (deleted, brought back by an
  // import, deleted again) gives way to the newer one.
  sqlite3_stmt* clear = db.prepare("DELETE FROM NoteDeleted WHERE uuid = ?1");
  bindUuid(clear, uuid);
  db.run(clear);
  static const std::string copy = note_table::moveStatement("Note", "NoteDeleted", ", ?2");
  sqlite3_stmt* s = db.prepare(copy);
  bindUuid(s, uuid);
  sqlite3_bind_int64(s, 2, at.time_since_epoch().count());
  db.run(s);
  // Counts the rows of the copy just run, so it must be read before the next DELETE replaces the
  // count.
  if (sqlite3_changes(db.handle()) == 0) return false;
  // The tags and word counts go with the row (the trigger NoteFactsDelete).
  sqlite3_stmt* remove = db.prepare("DELETE FROM Note WHERE uuid = ?1");
  bindUuid(remove, uuid);
  db.run(remove);
  return true;
}

std::vector<DeletedNote> list(SqliteDb& db) {
  // Only the first 256 characters of each text are fetched. Ordering by uuid as well keeps notes
  // deleted at the same moment in a fixed order.
  sqlite3_stmt* s = db.prepare(
      "SELECT uuid, createdAt, title, substr(text, 1, 256), deletedAt FROM NoteDeleted ORDER BY deletedAt DESC, uuid");
  std::vector<DeletedNote> out;
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    DeletedNote d;
    d.uuid = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    d.createdAt = timeAt(s, 1);
    // A null title stays unset, apart from an empty one; building a string from the null pointer
    // would be undefined behaviour.
    if (sqlite3_column_type(s, 2) != SQLITE_NULL) d.title = reinterpret_cast<const char*>(sqlite3_column_text(s, 2));
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 3));
    d.firstLine = firstLine(text ? text : "");
    d.deletedAt = timeAt(s, 4);
    out.push_back(std::move(d));
  }
  // Reset before the throw, so that a failed read does not leave the statement holding its read
  // transaction open.
  sqlite3_reset(s);
  if (rc != SQLITE_DONE) throw StoreError(StoreError::codeOf(rc), db.error());
  return out;
}

std::optional<Note> read(SqliteDb& db, const std::string& uuid) {
  static const std::string sql = note_table::selectStatement() + "Deleted WHERE uuid = ?1";
  sqlite3_stmt* s = db.prepare(sql);
  bindUuid(s, uuid);
  std::optional<Note> note;
  const int rc = sqlite3_step(s);
  // The row has to be read before the reset, which invalidates its column values.
  if (rc == SQLITE_ROW) note = note_table::read(s);
  sqlite3_reset(s);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) throw StoreError(StoreError::codeOf(rc), db.error());
  return note;
}

bool remove(SqliteDb& db, const std::string& uuid) {
  sqlite3_stmt* s = db.prepare("DELETE FROM NoteDeleted WHERE uuid = ?1");
  bindUuid(s, uuid);
  db.run(s);
  return sqlite3_changes(db.handle()) > 0;
}

std::size_t removeAll(SqliteDb& db, std::optional<DateTime> before) {
  // A null ?1 makes the first test true for every row. With a cutoff of 100, a note deleted at 99
  // goes and one deleted at 100 stays.
  sqlite3_stmt* s = db.prepare("DELETE FROM NoteDeleted WHERE ?1 IS NULL OR deletedAt < ?1");
  if (before)
    sqlite3_bind_int64(s, 1, before->time_since_epoch().count());
  else
    sqlite3_bind_null(s, 1);
  db.run(s);
  return static_cast<std::size_t>(sqlite3_changes(db.handle()));
}

}  // namespace deleted_notes
}  // namespace penwick
