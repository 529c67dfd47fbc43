// SPDX-License-Identifier: GPL-3.0-or-later
#include "provider/note_search.h"

#include <sqlite3.h>

#include <stdexcept>
#include <algorithm>
#include <unordered_set>

#include "provider/notes_provider.h"
#include "provider/sqlite_db.h"

namespace penwick {

namespace {

// The index sees the same words the highlighting does: runs of letters and
// digits, compared without case or diacritics. Short prefixes get their own
// entries so the first keystrokes of a search stay quick.
// The title is searched as the text is. An index of an earlier version (the
// text alone) is dropped first and built again.
constexpr const char* kDropIndex[] = {
    "DROP TRIGGER IF EXISTS NoteTextInsert",
    "DROP TRIGGER IF EXISTS NoteTextDelete",
    "DROP TRIGGER IF EXISTS NoteTextUpdate",
    "DROP TABLE IF EXISTS NoteText",
};
constexpr const char* kCreateIndex =
    "CREATE VIRTUAL TABLE NoteText USING fts5(text, title, content='Note', content_rowid='rowid',"
    " tokenize='unicode61 remove_diacritics 2', prefix='1 2 3')";
constexpr const char* kTriggers[] = {
    "CREATE TRIGGER NoteTextInsert AFTER INSERT ON Note BEGIN"
    " INSERT INTO NoteText(rowid, text, title) VALUES (new.rowid, new.text, new.title); END",
    "CREATE TRIGGER NoteTextDelete AFTER DELETE ON Note BEGIN"
    " INSERT INTO NoteText(NoteText, rowid, text, title) VALUES ('delete', old.rowid, old.text, old.title); END",
    "CREATE TRIGGER NoteTextUpdate AFTER UPDATE OF text, title ON Note BEGIN"
    " INSERT INTO NoteText(NoteText, rowid, text, title) VALUES ('delete', old.rowid, old.text, old.title);"
    " INSERT INTO NoteText(rowid, text, title) VALUES (new.rowid, new.text, new.title); END",
};

// Where a search's matches go: the listed notes' places by rowid, and the picks.
struct Matches {
  const std::vector<std::uint32_t>* places;
  RowPicks* picks;
};
constexpr const char* kPickFunction = "penwick_pick";
constexpr const char* kMatchesType = "penwick-matches";

// penwick_pick(matches, rowid): marks the note's place; rowids of notes the
// store does not list (deleted meanwhile, not yet read) are passed over.
void pickMatch(sqlite3_context* context, int, sqlite3_value** args) {
  if (auto* m = static_cast<Matches*>(sqlite3_value_pointer(args[0], kMatchesType))) {
    const sqlite3_int64 rowid = sqlite3_value_int64(args[1]);
    if (rowid >= 0 && static_cast<std::size_t>(rowid) < m->places->size())
      if (const std::uint32_t place = (*m->places)[static_cast<std::size_t>(rowid)]) m->picks->pick(place - 1);
  }
  sqlite3_result_null(context);
}

bool isWordChar(QChar c) { return c.isLetterOrNumber(); }

QString fold(const QString& word) {
  QString decomposed = word.normalized(QString::NormalizationForm_D);
  QString out;
  out.reserve(decomposed.size());
  for (QChar c : decomposed)
    if (c.category() != QChar::Mark_NonSpacing) out.append(c);
  return out.toCaseFolded();
}

// Calls f(start, length) for each word of `text`.
template <typename F>
void forEachWord(const QString& text, F&& f) {
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n;) {
    if (!isWordChar(text[i])) {
      ++i;
      continue;
    }
    qsizetype start = i;
    // Combining marks belong to the word they sit on.
    while (i < n && (isWordChar(text[i]) || text[i].isMark() || text[i].isSurrogate())) ++i;
    f(static_cast<int>(start), static_cast<int>(i - start));
  }
}

}  // namespace

bool NoteFilter::hasQuery() const { return !ftsQuery(query).empty(); }

bool NoteFilter::accepts(const NoteSummary& note) const {
  if (emotion && !(note.emotion() == *emotion)) return false;
  if (sentiment && !(note.sentiment() == *sentiment)) return false;
  if (from && note.createdAt < *from) return false;
  if (until && note.createdAt >= *until) return false;
  if (unclassified && (note.emotionLabel || !note.hasWords)) return false;
  if (day && (note.createdAt < startOfLocalDay(*day) || note.createdAt >= startOfLocalDay(*day + std::chrono::days{1})))
    return false;
  return true;
}

QStringList searchTerms(const QString& typed) {
  QStringList terms;
  forEachWord(typed, [&](int start, int length) { terms.append(fold(typed.mid(start, length))); });
  terms.removeDuplicates();
  return terms;
}

std::string ftsQuery(std::string_view typed) {
  const QString text = QString::fromUtf8(typed.data(), static_cast<qsizetype>(typed.size()));
  std::string query;
  forEachWord(text, [&](int start, int length) {
    // A word holds no quote, but quoting still keeps AND, OR, NOT and NEAR plain words.
    QString word = text.mid(start, length);
    word.replace(QLatin1Char('"'), QLatin1String("\"\""));
    if (!query.empty()) query += ' ';
    query += '"' + word.toStdString() + "\"*";
  });
  return query;
}

QList<QPair<int, int>> matchRanges(const QString& text, const QStringList& terms) {
  QList<QPair<int, int>> ranges;
  if (terms.isEmpty()) return ranges;
  forEachWord(text, [&](int start, int length) {
    const QString word = fold(text.mid(start, length));
    for (const QString& term : terms)
      if (word.startsWith(term)) {
        ranges.append({start, length});
        break;
      }
  });
  return ranges;
}

QString matchExcerpt(const QString& text, const QStringList& terms, int length) {
  auto ranges = matchRanges(text, terms);
  qsizetype from = 0, lineStart = 0;
  if (!ranges.isEmpty()) {
    // A few words of what comes before, from the start of the match's line.
    lineStart = text.lastIndexOf(QLatin1Char('\n'), ranges.first().first) + 1;
    from = std::max(lineStart, static_cast<qsizetype>(ranges.first().first) - 12);
    while (from > lineStart && isWordChar(text[from - 1])) --from;
  }
  qsizetype end = text.indexOf(QLatin1Char('\n'), from);
  if (end < 0) end = text.size();
  QString piece = text.mid(from, std::min<qsizetype>(end - from, length));
  if (piece.size() && piece.back().isHighSurrogate()) piece.chop(1);
  if (from > lineStart) piece.prepend(QStringLiteral("…"));
  return piece;
}

namespace note_search {

void addFunctions(sqlite3* db) {
  // Only SQL the program writes may call it: a pointer argument cannot be made in SQL anyway.
  if (sqlite3_create_function(db, kPickFunction, 2, SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr, pickMatch, nullptr,
                              nullptr) != SQLITE_OK)
    throw std::runtime_error(std::string("adding the search function: ") + sqlite3_errmsg(db));
}

void createIndex(sqlite3* db) {
  auto exec = [db](const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
      std::string msg = err ? err : sqlite3_errmsg(db);
      sqlite3_free(err);
      throw std::runtime_error("building the search index: " + msg);
    }
  };
  for (const char* drop : kDropIndex) exec(drop);
  exec(kCreateIndex);
  for (const char* trigger : kTriggers) exec(trigger);
  exec("INSERT INTO NoteText(NoteText) VALUES ('rebuild')");
}

}  // namespace note_search

NoteRows NotesProvider::rows(const NoteFilter& asked) {
  if (asked.empty()) return rows();
  // The day becomes a range of instants once, not a date per note.
  NoteFilter filter = asked;
  if (filter.day) {
    const DateTime start = startOfLocalDay(*filter.day), end = startOfLocalDay(*filter.day + std::chrono::days{1});
    filter.from = filter.from ? std::max(*filter.from, start) : start;
    filter.until = filter.until ? std::min(*filter.until, end) : end;
    filter.day.reset();
  }
  // The tag's notes come from the table kept beside them.
  std::optional<std::unordered_set<std::string>> tagged;
  if (filter.tag) tagged = _db ? notesTagged(*filter.tag) : std::unordered_set<std::string>{};
  const auto accepts = [&](const NoteSummary& note) {
    return filter.accepts(note) && (!tagged || tagged->contains(note.uuid));
  };
  const auto all = sortedOrder();
  const NoteRows::Table& table = *_table;
  auto picks = std::make_shared<RowPicks>(all->size());
  const std::string query = ftsQuery(filter.query);
  if (query.empty()) {
    for (std::size_t place = 0; place < all->size(); ++place)
      if (accepts(table[(*all)[place]])) picks->pick(place);
  } else if (_db) {
    // The index hands each match to pickMatch inside SQLite, which marks its
    // place in the order: no row comes back, nothing per match is kept.
    Matches matches{&placesByRowid(), picks.get()};
    static const std::string sql = std::string("SELECT count(") + kPickFunction + "(?2, rowid)) FROM NoteText WHERE NoteText MATCH ?1";
    sqlite3_stmt* s = _db->prepare(sql);
    sqlite3_bind_text(s, 1, query.data(), static_cast<int>(query.size()), SQLITE_STATIC);
    sqlite3_bind_pointer(s, 2, &matches, kMatchesType, nullptr);
    const int rc = sqlite3_step(s);
    sqlite3_reset(s);
    if (rc != SQLITE_ROW) throw StoreError(StoreError::codeOf(rc), _db->error());
    if (filter.narrows())
      for (std::size_t place = picks->next(0); place != RowPicks::npos; place = picks->next(place + 1))
        if (!accepts(table[(*all)[place]])) picks->drop(place);
  }
  picks->finish();
  return NoteRows(_table, all, std::move(picks));
}

}  // namespace penwick
