// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The table Note, described once: its columns in stored order, which of the
// store's writes owns each, and how each is copied between a Note and a row.
// Every statement and the bind and read loops are built from that list, so a
// new field of the note is one more line there.
#include <cstdint>
#include <string>
#include <vector>

#include "models/note.h"

struct sqlite3_stmt;

namespace penwick::note_table {

// What a write stores onto a note that is already stored. Only the fields a
// write owns reach the row, so a text save and a prediction for the same note
// never undo each other; a new note is always written whole.
enum class Write {
  kWhole,       // every field (an imported row)
  kText,        // the text, the title and updatedAt
  kPrediction,  // the two labels, the two scores, predictionUpdatedAt and updatedAt
  kCorrection,  // the user's own two labels
  kDate,        // createdAt, as the user set it, and updatedAt
};

// Column names in stored order.
const std::vector<std::string>& columnNames();

std::string createStatement();
// The table of deleted notes: the same columns, then deletedAt (microseconds).
std::string createDeletedStatement();
// Copies the note with uuid ?1 from table `from` into `to`, every column;
// `more` is ", ?2" to give NoteDeleted its deletedAt, or empty.
std::string moveStatement(const std::string& from, const std::string& to, const std::string& more);
// INSERT of every column, bound by bind().
std::string insertStatement();
// INSERT of every column that, for a uuid already stored, updates only what `write` owns.
std::string upsertStatement(Write write);
// A batch of imported notes is stored with one statement: FTS5 writes the
// words it holds out to the index at every statement that reaches it, so a
// statement per note would leave a segment per note to merge. The notes wait
// in a table of the connection's own (TEMP, the columns of Note, no key),
// filled by stageStatement() (bound by bind()); storeStagedStatement()
// upserts them whole in the order staged and gives back each one's uuid and rowid.
std::string createStagingStatement();
std::string stageStatement();
std::string storeStagedStatement();
// SELECT of every column in stored order, read by read().
std::string selectStatement();
// The index that reads notes in creation order (export, oldest first).
std::string orderIndexStatement();

// What lists need of every note, without reading every text whole: the
// rowid, every column in stored order with only the text's first kHeadChars
// characters, and the text's length in characters. Read by readHead().
constexpr int kHeadChars = 256;
std::string headStatement();
struct Head {
  std::int64_t rowid = 0;
  Note note;  // its text is the start of the stored text
  std::int64_t textLength = 0;
  bool textIsWhole() const { return textLength <= kHeadChars; }
};
Head readHead(sqlite3_stmt* stmt);

// Binds the note's fields to parameters 1.. in column order.
void bind(sqlite3_stmt* stmt, const Note& note);
// The note in the current row of a statement from selectStatement().
Note read(sqlite3_stmt* stmt);

}  // namespace penwick::note_table
