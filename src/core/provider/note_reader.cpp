// SPDX-License-Identifier: GPL-3.0-or-later
#include "provider/note_reader.h"

#include <sqlite3.h>

#include "base/words.h"
#include "provider/note_table.h"
#include "provider/sqlite_db.h"

namespace penwick {

namespace {

// Ends a read transaction on every path out.
struct ReadTransaction {
  // A plain BEGIN is deferred: the state read is fixed by the first SELECT, not here. SQLite does
  // not nest transactions, so the connection must not be inside one already.
  explicit ReadTransaction(SqliteDb& db) : db(db) { db.exec("BEGIN"); }
  // Goes to sqlite3_exec directly and ignores its result, because a destructor that throws while
  // an error unwinds would end the program.
  ~ReadTransaction() { sqlite3_exec(db.handle(), "COMMIT", nullptr, nullptr, nullptr); }
  SqliteDb& db;
};

}  // namespace

std::string oldestFirstStatement() { return note_table::selectStatement() + " ORDER BY createdAt, uuid"; }

NoteReader::NoteReader(const std::filesystem::path& path)
    : _db(std::make_unique<SqliteDb>(path, SqliteDb::Access::kReadOnly)) {}

NoteReader::~NoteReader() = default;

void NoteReader::forEachNote(const std::function<void(std::size_t)>& total,
                             const std::function<bool(const Note&)>& each) {
  // Spans both statements, so the count given to total matches the rows that follow even when the
  // store writes in between.
  ReadTransaction read(*_db);
  sqlite3_stmt* count = _db->prepare("SELECT count(*) FROM Note");
  if (sqlite3_step(count) != SQLITE_ROW) throw StoreError(StoreError::codeOf(sqlite3_extended_errcode(_db->handle())), _db->error());
  const auto n = static_cast<std::size_t>(sqlite3_column_int64(count, 0));
  sqlite3_reset(count);
  if (total) total(n);
  sqlite3_stmt* s = _db->prepare(oldestFirstStatement());
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW)
    if (!each(note_table::read(s))) break;
  // Comes before the COMMIT in the destructor: after an early stop the statement is still in
  // mid-run and would hold the read open past it.
  sqlite3_reset(s);
  // SQLITE_ROW here means each returned false and the loop broke off, which is not an error.
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) throw StoreError(StoreError::codeOf(rc), _db->error());
}

void NoteReader::forEachSummary(const std::function<bool(NoteSummary&&)>& each) { readSummaries(*_db, each); }

void readSummaries(SqliteDb& db, const std::function<bool(NoteSummary&&)>& each) {
  ReadTransaction read(db);
  sqlite3_stmt* s = db.prepare(note_table::headStatement());
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    note_table::Head head = note_table::readHead(s);
    NoteSummary summary = summarize(head.note, head.rowid);
    // Words found in the head settle the matter, so the second query runs just for notes whose
    // head has none and was cut short.
    if (!summary.hasWords && !head.textIsWhole()) {
      // Only blanks at the start of a long text: whether words follow needs all of it.
      sqlite3_stmt* text = db.prepare("SELECT text FROM Note WHERE rowid = ?1");
      sqlite3_bind_int64(text, 1, head.rowid);
      // NULL text leaves hasWords false.
      if (sqlite3_step(text) == SQLITE_ROW)
        if (auto* p = reinterpret_cast<const char*>(sqlite3_column_text(text, 0)))
          summary.hasWords = hasWords({p, static_cast<std::size_t>(sqlite3_column_bytes(text, 0))});
      // A statement must be reset before it can be bound again for the next such note; the outer
      // one keeps its place meanwhile.
      sqlite3_reset(text);
    }
    if (!each(std::move(summary))) break;
  }
  sqlite3_reset(s);
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) throw StoreError(StoreError::codeOf(rc), db.error());
}

}  // namespace penwick
