// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Full-text search over the notes' text: an FTS5 index that reads its text
// from the Note table (external content) and is kept in step by triggers, so
// every write that changes a note's text updates the index in the same
// transaction. Plus the plain filters the notes page offers beside it.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <string_view>

#include "models/note.h"
#include "models/note_summary.h"

struct sqlite3;

namespace penwick {

// Which notes a list or a count takes (NotesProvider::rows, count). Empty
// fields do not narrow; a new condition is one more field, one more line in
// narrows() and accepts().
struct NoteFilter {
  std::string query;                     // as typed
  std::optional<std::string> emotion;    // one of NotesProvider::kEmotionLabels (the user's label winning)
  std::optional<std::string> sentiment;  // "POSITIVE" or "NEGATIVE" (the same)
  std::optional<DateTime> from;          // createdAt >= from
  std::optional<DateTime> until;         // createdAt < until
  bool unclassified = false;             // only notes with words and no prediction
  std::optional<LocalDay> day;           // written on this local day (chosen in the calendar)
  std::optional<std::string> tag;        // carries this tag (folded, without "#")

  bool empty() const { return !hasQuery() && !narrows(); }
  bool hasQuery() const;
  // Something besides the words narrows it.
  bool narrows() const { return emotion || sentiment || from || until || unclassified || day || tag; }
  // Everything but the words and the tag (which the store looks up in the
  // journal's tags).
  bool accepts(const NoteSummary& note) const;
  bool operator==(const NoteFilter&) const = default;
};

// The typed words as an FTS5 expression: every word a quoted string with a
// prefix star, so nothing typed can change the query's syntax. Empty when
// nothing searchable was typed.
std::string ftsQuery(std::string_view typed);

// Words folded as the index folds them (case and diacritics dropped).
QStringList searchTerms(const QString& typed);
// Where in `text` the words start that a term is a prefix of: (start, length)
// in UTF-16 units, in order.
QList<QPair<int, int>> matchRanges(const QString& text, const QStringList& terms);
// A piece of `text` on one line, starting a little before its first match,
// for a row; the first line's excerpt-sized start when nothing matches.
QString matchExcerpt(const QString& text, const QStringList& terms, int length = 60);

namespace note_search {
// Creates the index and its triggers (in place of an earlier one) and fills
// it from the stored notes; runs inside the caller's transaction.
void createIndex(sqlite3* db);
// The SQL function NotesProvider::rows searches through, on a connection of the store's.
void addFunctions(sqlite3* db);
}  // namespace note_search

}  // namespace penwick
