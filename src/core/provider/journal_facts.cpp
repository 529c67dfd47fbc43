// SPDX-License-Identifier: GPL-3.0-or-later
#include "provider/journal_facts.h"

#include <sqlite3.h>

#include "models/note_words.h"
#include "provider/sqlite_db.h"

namespace penwick::journal_facts {

namespace {
// create() runs these in order. NoteTag's key puts the tag first, so it serves finding the notes
// of a tag; the index on uuid serves the opposite way, which the trigger and keep() use to delete
// one note's tags.
constexpr const char* kCreate[] = {
    "CREATE TABLE NoteTag (tag TEXT NOT NULL, uuid TEXT NOT NULL, PRIMARY KEY (tag, uuid)) WITHOUT ROWID",
    "CREATE INDEX NoteTagByNote ON NoteTag(uuid)",
    "CREATE TABLE NoteWords (uuid TEXT PRIMARY KEY NOT NULL, words INTEGER NOT NULL) WITHOUT ROWID",
    "CREATE TRIGGER NoteFactsDelete AFTER DELETE ON Note BEGIN"
    " DELETE FROM NoteTag WHERE uuid = old.uuid; DELETE FROM NoteWords WHERE uuid = old.uuid; END",
};

// SQLITE_STATIC means SQLite keeps the pointer and makes no copy: `text` must stay alive and
// unchanged until the statement has run.
void bindText(sqlite3_stmt* s, int i, std::string_view text) {
  sqlite3_bind_text(s, i, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}
}  // namespace

void create(SqliteDb& db) {
  {
    sqlite3_stmt* s = db.prepare("SELECT count(*) FROM sqlite_master WHERE name = 'NoteWords'");
    const bool exists = sqlite3_step(s) == SQLITE_ROW && sqlite3_column_int(s, 0) > 0;
    sqlite3_reset(s);
    // NoteWords stands for the whole set, which holds because the caller's transaction makes all
    // of it or none.
    if (exists) return;
  }
  for (const char* sql : kCreate) db.exec(sql);
  // A journal written before these tables gets them once, from its notes.
  sqlite3_stmt* s = db.prepare("SELECT uuid, text FROM Note");
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    auto column = [s](int i) {
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
      return p ? std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(s, i))) : std::string_view();
    };
    // The views from column() last only until the next step, so keep() must finish with them here.
    // It writes to NoteTag and NoteWords but not to Note, so the scan is undisturbed.
    keep(db, std::string(column(0)), column(1), false);
  }
  sqlite3_reset(s);
  if (rc != SQLITE_DONE) throw StoreError(rc & 0xFF, db.error());
}

void keep(SqliteDb& db, const std::string& uuid, std::string_view text, bool replace) {
  // Tags are replaced as a set: a note going from tags a, b to b loses both rows and gets b back.
  if (replace) {
    sqlite3_stmt* clear = db.prepare("DELETE FROM NoteTag WHERE uuid = ?1");
    bindText(clear, 1, uuid);
    db.run(clear);
  }
  for (const std::string& tag : noteTags(text)) {
    sqlite3_stmt* add = db.prepare("INSERT OR IGNORE INTO NoteTag (tag, uuid) VALUES (?1, ?2)");
    bindText(add, 1, tag);
    bindText(add, 2, uuid);
    db.run(add);
  }
  // The upsert serves new and edited notes alike, so this needs no delete even with `replace`.
  sqlite3_stmt* words = db.prepare(
      "INSERT INTO NoteWords (uuid, words) VALUES (?1, ?2) ON CONFLICT(uuid) DO UPDATE SET words = excluded.words");
  bindText(words, 1, uuid);
  sqlite3_bind_int64(words, 2, wordsWritten(text));
  db.run(words);
}

}  // namespace penwick::journal_facts
