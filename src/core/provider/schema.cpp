// SPDX-License-Identifier: GPL-3.0-or-later
#include "provider/schema.h"

#include <sqlite3.h>

#include <string>

#include "provider/deleted_notes.h"
#include "provider/journal_facts.h"
#include "provider/note_mood.h"
#include "provider/note_search.h"
#include "provider/sqlite_db.h"

namespace penwick::schema {

namespace {

bool indexHasTitle(SqliteDb& db) {
  sqlite3_stmt* s = db.prepare("SELECT count(*) FROM pragma_table_info('NoteText') WHERE name = 'title'");
  const bool has = sqlite3_step(s) == SQLITE_ROW && sqlite3_column_int(s, 0) > 0;
  sqlite3_reset(s);
  return has;
}

struct Step {
  int to;  // the version the journal has after it
  void (*run)(SqliteDb& db);
};

// In order; a new change is one more step at the end.
constexpr Step kSteps[] = {
    // The search index, built from the notes (over text and title from the start).
    {1, [](SqliteDb& db) { note_search::createIndex(db.handle()); }},
    // The title in the index (a version-1 index is built again), the tags
    // and word counts of every note, and the notes in creation order, which
    // the calendar, the streaks and "On this day" read by ranges of days.
    {2,
     [](SqliteDb& db) {
       if (!indexHasTitle(db)) note_search::createIndex(db.handle());
       journal_facts::create(db);
       db.exec("CREATE INDEX IF NOT EXISTS NoteByCreatedAt ON Note(createdAt, uuid)");
     }},
    // What each classification leaves for the pane: the classified text's
    // fingerprint and the runner-up emotion.
    {3, [](SqliteDb& db) { note_mood::create(db); }},
    // "Recently deleted": deleted notes wait 30 days in a table of their own.
    {4, [](SqliteDb& db) { deleted_notes::create(db); }},
};
static_assert(kSteps[std::size(kSteps) - 1].to == kVersion);

}  // namespace

void upgrade(SqliteDb& db, int version) {
  if (version == kVersion) return;
  for (const Step& step : kSteps)
    if (step.to > version) step.run(db);
  db.exec(("PRAGMA user_version=" + std::to_string(kVersion)).c_str());
}

}  // namespace penwick::schema
