// SPDX-License-Identifier: GPL-3.0-or-later
#include "provider/note_table.h"

#include <sqlite3.h>

#include <cstdint>

namespace penwick::note_table {

namespace {

// Times are stored as microseconds since the epoch.
void bindValue(sqlite3_stmt* s, int i, const std::string& v) {
  // SQLITE_STATIC makes SQLite keep the pointer instead of copying the bytes, so the bound note
  // must stay alive and unchanged until the statement has run.
  sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
}
void bindValue(sqlite3_stmt* s, int i, DateTime v) { sqlite3_bind_int64(s, i, v.time_since_epoch().count()); }
void bindValue(sqlite3_stmt* s, int i, double v) { sqlite3_bind_double(s, i, v); }
// An empty field is stored as NULL. The call inside finds only overloads declared above this
// point, so one for a new field type belongs before this template.
template <typename T>
void bindValue(sqlite3_stmt* s, int i, const std::optional<T>& v) {
  if (v)
    bindValue(s, i, *v);
  else
    sqlite3_bind_null(s, i);
}

void readValue(sqlite3_stmt* s, int i, std::string& out) {
  // The text is fetched before its byte count, so that the count is that of the UTF-8 form. The
  // bytes are copied because SQLite's pointer lasts only until the next step or reset.
  auto p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
  out = p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(s, i))) : std::string();
}
void readValue(sqlite3_stmt* s, int i, DateTime& out) {
  out = DateTime{std::chrono::microseconds{sqlite3_column_int64(s, i)}};
}
void readValue(sqlite3_stmt* s, int i, double& out) { out = sqlite3_column_double(s, i); }
template <typename T>
void readValue(sqlite3_stmt* s, int i, std::optional<T>& out) {
  // NULL has to be told apart here: the plain readers would turn it into an empty string or 0.
  if (sqlite3_column_type(s, i) == SQLITE_NULL) {
    out.reset();
    return;
  }
  readValue(s, i, out.emplace());
}

// Bits of Column::ownedBy.
constexpr unsigned kByText = 1u << static_cast<unsigned>(Write::kText);
constexpr unsigned kByPrediction = 1u << static_cast<unsigned>(Write::kPrediction);
constexpr unsigned kByCorrection = 1u << static_cast<unsigned>(Write::kCorrection);
constexpr unsigned kByDate = 1u << static_cast<unsigned>(Write::kDate);

struct Column {
  const char* name;
  const char* definition;
  unsigned ownedBy;  // the field-limited writes that overwrite it on a stored note
  void (*bind)(sqlite3_stmt*, int, const Note&);
  void (*read)(sqlite3_stmt*, int, Note&);
};

// The field is a template argument, so the two lambdas capture nothing and convert to plain
// function pointers. The field's type picks the bindValue and readValue overloads.
template <auto Field>
constexpr Column column(const char* name, const char* definition, unsigned ownedBy = 0) {
  return {name, definition, ownedBy, [](sqlite3_stmt* s, int i, const Note& n) { bindValue(s, i, n.*Field); },
          [](sqlite3_stmt* s, int i, Note& n) { readValue(s, i, n.*Field); }};
}

// The first column is the key.
constexpr Column kColumns[] = {
    column<&Note::uuid>("uuid", "TEXT PRIMARY KEY NOT NULL"),
    column<&Note::createdAt>("createdAt", "INTEGER NOT NULL", kByDate),
    column<&Note::updatedAt>("updatedAt", "INTEGER NOT NULL", kByText | kByPrediction | kByDate),
    column<&Note::text>("text", "TEXT NOT NULL", kByText),
    column<&Note::title>("title", "TEXT", kByText),
    column<&Note::sentimentLabel>("sentimentLabel", "TEXT", kByPrediction),
    column<&Note::sentimentScore>("sentimentScore", "REAL", kByPrediction),
    column<&Note::emotionLabel>("emotionLabel", "TEXT", kByPrediction),
    column<&Note::emotionScore>("emotionScore", "REAL", kByPrediction),
    column<&Note::actualSentimentLabel>("actualSentimentLabel", "TEXT", kByCorrection),
    column<&Note::actualEmotionLabel>("actualEmotionLabel", "TEXT", kByCorrection),
    column<&Note::predictionUpdatedAt>("predictionUpdatedAt", "INTEGER", kByPrediction),
};

// "a, b, c" from each column's part.
template <typename F>
std::string joined(F&& part) {
  std::string out;
  int i = 0;
  for (const Column& c : kColumns) {
    // The position counts from 1 and advances for skipped columns too, so it stays the column's
    // parameter number.
    std::string p = part(c, ++i);
    if (p.empty()) continue;
    // Testing the output rather than the position avoids a leading comma when the first columns
    // are skipped, as the key is in every update.
    if (!out.empty()) out += ", ";
    out += p;
  }
  return out;
}

std::string names() {
  return joined([](const Column& c, int) { return std::string(c.name); });
}

}  // namespace

// NotesProvider::init compares this order with the stored table's and refuses to open on a
// difference, so reordering or adding columns also needs a schema upgrade.
const std::vector<std::string>& columnNames() {
  static const std::vector<std::string> all = [] {
    std::vector<std::string> v;
    for (const Column& c : kColumns) v.emplace_back(c.name);
    return v;
  }();
  return all;
}

namespace {
// A table that already exists is left as it is, whatever columns the list has gained.
std::string createTable(const std::string& table, const std::string& more) {
  std::string sql = "CREATE TABLE IF NOT EXISTS " + table + " (";
  const char* separator = " ";
  for (const Column& c : kColumns) {
    sql += separator;
    sql = sql + c.name + " " + c.definition;
    separator = ", ";
  }
  return sql + more + ")";
}
}  // namespace

std::string createStatement() { return createTable("Note", ""); }

std::string createDeletedStatement() { return createTable("NoteDeleted", ", deletedAt INTEGER NOT NULL"); }

// Only the copy is made here; the row in `from` stays until the caller deletes it. A uuid already
// present in `to` makes the statement fail on the key.
std::string moveStatement(const std::string& from, const std::string& to, const std::string& more) {
  return "INSERT INTO " + to + " (" + names() + (more.empty() ? "" : ", deletedAt") + ") SELECT " + names() + more +
         " FROM " + from + " WHERE uuid = ?1";
}

std::string insertStatement() {
  return "INSERT INTO Note (" + names() + ") VALUES (" +
         joined([](const Column&, int i) { return "?" + std::to_string(i); }) + ")";
}

namespace {
// The update changes the row in place, so its rowid stays the same. For kText the bit is 1 << 1 =
// 2, which picks updatedAt, text and title; kWhole has no bit and takes every column after the
// key.
std::string onConflict(Write write) {
  const unsigned bit = 1u << static_cast<unsigned>(write);
  return std::string(" ON CONFLICT(") + kColumns[0].name + ") DO UPDATE SET " +
         joined([&](const Column& c, int i) {
           bool owned = write == Write::kWhole ? i > 1 : (c.ownedBy & bit) != 0;
           return owned ? std::string(c.name) + " = excluded." + c.name : std::string();
         });
}
}  // namespace

std::string upsertStatement(Write write) { return insertStatement() + onConflict(write); }

// Without a key, a batch may hold the same uuid twice.
std::string createStagingStatement() { return "CREATE TEMP TABLE IF NOT EXISTS NoteImport (" + names() + ")"; }

std::string stageStatement() {
  return "INSERT INTO temp.NoteImport (" + names() + ") VALUES (" +
         joined([](const Column&, int i) { return "?" + std::to_string(i); }) + ")";
}

// Of two staged rows with one uuid, the later wins: the first inserts, the second updates it. The
// uuid is returned with each rowid so that the caller can match them without relying on the order
// of the results.
std::string storeStagedStatement() {
  // "WHERE true" keeps ON CONFLICT from being read as a join's ON.
  return "INSERT INTO Note (" + names() + ") SELECT " + names() + " FROM temp.NoteImport WHERE true ORDER BY rowid" +
         onConflict(Write::kWhole) + " RETURNING uuid, rowid";
}

std::string selectStatement() { return "SELECT " + names() + " FROM Note"; }

std::string orderIndexStatement() { return "CREATE INDEX IF NOT EXISTS NoteByCreatedAt ON Note(createdAt, uuid)"; }

std::string headStatement() {
  // The shortened text keeps its column's place, so the same read functions serve here.
  return "SELECT rowid, " + joined([](const Column& c, int) {
           const std::string name = c.name;
           return name == "text" ? "substr(text, 1, " + std::to_string(kHeadChars) + ")" : name;
         }) +
         ", length(text) FROM Note";
}

Head readHead(sqlite3_stmt* stmt) {
  Head head;
  head.rowid = sqlite3_column_int64(stmt, 0);
  // Result columns count from 0 and the rowid takes the first, so the twelve note columns are 1 to
  // 12 and the loop leaves i at 13, the text's length.
  int i = 1;
  for (const Column& c : kColumns) c.read(stmt, i++, head.note);
  head.textLength = sqlite3_column_int64(stmt, i);
  return head;
}

void bind(sqlite3_stmt* stmt, const Note& note) {
  // Parameters count from 1, unlike the result columns in read(), hence ++i here and i++ there.
  int i = 0;
  for (const Column& c : kColumns) c.bind(stmt, ++i, note);
}

Note read(sqlite3_stmt* stmt) {
  Note note;
  int i = 0;
  for (const Column& c : kColumns) c.read(stmt, i++, note);
  return note;
}

}  // namespace penwick::note_table
