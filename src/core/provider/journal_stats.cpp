// SPDX-License-Identifier: GPL-3.0-or-later
#include "provider/journal_stats.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <map>

#include "models/labels.h"
#include "provider/note_table.h"
#include "provider/notes_provider.h"

namespace penwick {

namespace {

using namespace std::chrono;

// Answers questions about the journal's dates and tags with SQL over Note, NoteWords and NoteTag.
// Each method first requires the store to be open, then prepares a statement on its connection and
// pulls the rows through step, which leaves the statement reset. Notes carry instants in
// microseconds, so questions about days become half-open ranges between two local midnights, and
// rows read in ascending createdAt order pass through a DayReader to become days again. That order
// puts the notes of one day next to each other, so grouping only looks at the last day gathered.
std::int64_t micros(DateTime t) { return t.time_since_epoch().count(); }

// The text is fetched before its length, so the byte count is that of the UTF-8 form. SQL NULL
// gives an empty string.
std::string columnText(sqlite3_stmt* s, int i) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
  return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(s, i))) : std::string();
}

// Local days of a run of instants in ascending order; converts only at the
// first instant of each day, so a long journal costs one conversion a day.
class DayReader {
 public:
  // Keeps the half-open range [_start, _end) of the last day, so a hundred notes of one day cost
  // one conversion. The end is the start of the next local day, not 24 hours on, so a day of 23 or
  // 25 hours at a clock change is still one day. An instant outside the range, earlier or later,
  // is converted afresh: ascending order matters for speed, not for the result.
  LocalDay dayOf(DateTime t) {
    if (!_known || t < _start || t >= _end) {
      _day = localDay(t);
      _start = startOfLocalDay(_day);
      _end = startOfLocalDay(_day + days{1});
      _known = true;
    }
    return _day;
  }

 private:
  bool _known = false;
  LocalDay _day{};
  DateTime _start{}, _end{};
};

void step(SqliteDb& db, sqlite3_stmt* s, const std::function<void()>& row) {
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) row();
  // Reset comes before the throw, so the statement can be bound and run again after a failure too.
  sqlite3_reset(s);
  // The low byte is the primary result code: SQLITE_IOERR_SHORT_READ, 522, becomes 10,
  // SQLITE_IOERR.
  if (rc != SQLITE_DONE) throw StoreError(rc & 0xFF, db.error());
}

}  // namespace

WritingStats NotesProvider::writingStats(LocalDay today) {
  requireOpen();
  WritingStats stats;
  std::vector<LocalDay> written;
  DayReader days;
  sqlite3_stmt* s = _db->prepare("SELECT createdAt FROM Note ORDER BY createdAt");
  step(*_db, s, [&] {
    ++stats.entries;
    LocalDay day = days.dayOf(DateTime{microseconds{sqlite3_column_int64(s, 0)}});
    // Lists each day once: notes on the 3rd, the 3rd and the 5th leave two days.
    if (written.empty() || written.back() != day) written.push_back(day);
  });
  sqlite3_stmt* w = _db->prepare("SELECT total(words) FROM NoteWords");
  // total() gives 0.0 over no rows, where sum() would give NULL.
  step(*_db, w, [&] { stats.words = sqlite3_column_int64(w, 0); });
  countDays(stats, written, today);
  return stats;
}

std::vector<Note> NotesProvider::onThisDay(LocalDay today) {
  requireOpen();
  std::vector<Note> notes;
  std::optional<std::int64_t> oldest;
  sqlite3_stmt* first = _db->prepare("SELECT min(createdAt) FROM Note");
  step(*_db, first, [&] {
    // min() over an empty table still returns a row, holding NULL; oldest then stays empty and the
    // answer is no notes.
    if (sqlite3_column_type(first, 0) != SQLITE_NULL) oldest = sqlite3_column_int64(first, 0);
  });
  if (!oldest) return notes;
  const year_month_day date{today};
  // A century back at most: a mistyped year must not make thousands of queries.
  const int from = std::max(static_cast<int>(year_month_day{localDay(DateTime{microseconds{*oldest}})}.year()),
                            static_cast<int>(date.year()) - 100);
  sqlite3_stmt* s = _db->prepare(note_table::selectStatement() +
                                 " WHERE createdAt >= ?1 AND createdAt < ?2 ORDER BY createdAt DESC, uuid");
  // With today in 2025 and the oldest note in 2022 this reads 2024, 2023 and 2022. Years going
  // back, with each year's notes newest first, keep the whole list newest first without a sort.
  for (int y = static_cast<int>(date.year()) - 1; y >= from; --y) {
    const year_month_day then{year{y}, date.month(), date.day()};
    if (!then.ok()) continue;  // the 29th of February, in a year without one
    const LocalDay day{then};
    sqlite3_reset(s);
    sqlite3_bind_int64(s, 1, micros(startOfLocalDay(day)));
    sqlite3_bind_int64(s, 2, micros(startOfLocalDay(day + days{1})));
    step(*_db, s, [&] { notes.push_back(note_table::read(s)); });
  }
  return notes;
}

std::vector<DayMark> NotesProvider::monthMarks(year_month month) {
  requireOpen();
  std::vector<DayMark> marks;
  const LocalDay first{month / 1};
  // Adding a month carries into the year: December 2024 gives 1 January 2025.
  const LocalDay next{(month + months{1}) / 1};
  // Per day, the number of notes of each emotion.
  std::vector<std::array<int, kEmotionCount>> votes;
  DayReader days;
  sqlite3_stmt* s = _db->prepare(
      "SELECT createdAt, coalesce(actualEmotionLabel, emotionLabel) FROM Note"
      " WHERE createdAt >= ?1 AND createdAt < ?2 ORDER BY createdAt");
  sqlite3_bind_int64(s, 1, micros(startOfLocalDay(first)));
  sqlite3_bind_int64(s, 2, micros(startOfLocalDay(next)));
  step(*_db, s, [&] {
    LocalDay day = days.dayOf(DateTime{microseconds{sqlite3_column_int64(s, 0)}});
    // marks and votes grow together, so votes[d] always belongs to marks[d]. A day without notes
    // gets no entry in either.
    if (marks.empty() || marks.back().day != day) {
      marks.push_back({day, 0, std::nullopt});
      votes.emplace_back();
    }
    ++marks.back().entries;
    // A label emotionIndex does not know casts no vote, but its note is already counted in
    // entries.
    if (auto i = emotionIndex(columnText(s, 1))) ++votes.back()[*i];
  });
  for (std::size_t d = 0; d < marks.size(); ++d) {
    auto best = std::max_element(votes[d].begin(), votes[d].end());  // the first of equals
    // A best of 0 means no note of that day cast a vote, so the emotion stays none.
    if (*best > 0) marks[d].emotion = kEmotionLabels[best - votes[d].begin()];
  }
  return marks;
}

std::vector<TagCount> NotesProvider::tagCounts() {
  requireOpen();
  std::vector<TagCount> tags;
  sqlite3_stmt* s = _db->prepare("SELECT tag, count(*) AS n FROM NoteTag GROUP BY tag ORDER BY n DESC, tag");
  step(*_db, s, [&] { tags.push_back({columnText(s, 0), sqlite3_column_int(s, 1)}); });
  return tags;
}

std::unordered_set<std::string> NotesProvider::notesTagged(const std::string& tag) {
  requireOpen();
  std::unordered_set<std::string> uuids;
  sqlite3_stmt* s = _db->prepare("SELECT uuid FROM NoteTag WHERE tag = ?1");
  // SQLite reads the bytes of tag itself, not a copy; they outlive the run, which ends before this
  // method returns.
  sqlite3_bind_text(s, 1, tag.data(), static_cast<int>(tag.size()), SQLITE_STATIC);
  step(*_db, s, [&] { uuids.insert(columnText(s, 0)); });
  return uuids;
}

}  // namespace penwick
