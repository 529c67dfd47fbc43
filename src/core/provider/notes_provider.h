// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The notes store: one SQLite database, one live Note object per stored note,
// and the lists the pages show. Every operation runs on the main thread.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "models/labels.h"
#include "models/note.h"
#include "models/value.h"
#include "models/writing_stats.h"
#include "provider/journal_stats.h"
#include "provider/sqlite_db.h"

namespace penwick {

struct NoteFilter;

class NotesProvider {
 public:
  using Scheduler = std::function<void(std::function<void()>)>;
  // Runs a task on the next turn of the Qt event loop.
  static Scheduler eventLoop();
  // Runs a task at once (command-line tools and tests that need no event loop).
  static Scheduler immediate();

  // Where init reads the stored notes: at once, or on a thread of its own while
  // the window paints. In the background the store opens first (schema and every
  // write stay on the scheduler's thread) and the notes arrive later, with one
  // notification; notes written or deleted meanwhile keep what was done to them.
  enum class Load { Inline, Background };

  // Starts `init` through `schedule` without waiting for it; never fails.
  explicit NotesProvider(Scheduler schedule = eventLoop(), Load load = Load::Inline);
  ~NotesProvider();
  NotesProvider(const NotesProvider&) = delete;
  NotesProvider& operator=(const NotesProvider&) = delete;

  static constexpr const auto& kEmotionLabels = penwick::kEmotionLabels;

  // Newest createdAt first.
  const std::vector<NotePtr>& allNotes() const;
  // Notes whose emotion is `label` (one of kEmotionLabels): the user's own
  // label where there is one, else the predicted one.
  const std::vector<NotePtr>& emotionNotes(std::string_view label) const;
  const std::vector<NotePtr>& sadnessNotes() const { return emotionNotes("sadness"); }
  const std::vector<NotePtr>& joyNotes() const { return emotionNotes("joy"); }
  const std::vector<NotePtr>& loveNotes() const { return emotionNotes("love"); }
  const std::vector<NotePtr>& angerNotes() const { return emotionNotes("anger"); }
  const std::vector<NotePtr>& fearNotes() const { return emotionNotes("fear"); }
  const std::vector<NotePtr>& surpriseNotes() const { return emotionNotes("surprise"); }

  bool isOpen() const { return _db != nullptr; }
  // Until the stored notes have been read (or opening has failed).
  bool isLoading() const { return _loading; }
  // Why the database could not be opened, once init has failed.
  const std::optional<std::string>& openError() const { return _openError; }
  // The same in words a user understands ("the journal file is damaged").
  std::string openErrorInWords() const;
  // How writes treat another program's lock; the window's default never waits.
  void setLockPolicy(SqliteDb::LockPolicy policy);
  std::filesystem::path databasePath() const;

  // Each operation below is one transaction followed by one notification; it
  // throws std::runtime_error and changes nothing when it fails, and fails at
  // once while the store is closed.

  // Inserts a new empty note and returns its live object.
  NotePtr addNote();
  // Without result: writes text, title and updatedAt onto the stored note with the same
  // uuid (the whole note when none is stored). With result: writes the two
  // labels, the two scores, predictionUpdatedAt and updatedAt. User-given labels
  // are never written. Returns the live note.
  NotePtr updateNote(const Note& note, const std::optional<Dict>& result = std::nullopt);
  // The user's own labels for a stored note: an emotion of kEmotionLabels and a
  // sentiment of kSentimentLabels, or none to clear that correction. Only
  // actualEmotionLabel and actualSentimentLabel are written; they win over the
  // prediction wherever the note's emotion or sentiment is shown or counted.
  NotePtr correctLabels(const std::string& uuid, const std::optional<std::string>& emotion,
                        const std::optional<std::string>& sentiment);
  // Inserts or wholly overwrites the note built from one imported CSV row.
  void upsertFromDict(const Dict& row, const std::vector<std::string>& columns);
  // Removes the note and returns what was stored, for an undo; nullopt when
  // no note has this uuid.
  std::optional<Note> deleteNote(const std::string& uuid);
  // Stores `note` exactly as given (a deleted note coming back, a JSON export
  // read back) and returns its live object.
  NotePtr restoreNote(const Note& note);

  // The notes the filter lets through, newest first (defined in note_search.cpp).
  std::vector<NotePtr> search(const NoteFilter& filter);

  // Read from the journal (defined in journal_stats.cpp); each fails at once
  // while the store is closed. `today` is the local day they are seen from.
  // Entries, words, days written this month and the streaks.
  WritingStats writingStats(LocalDay today);
  // The notes written on today's month and day in earlier years, newest first.
  std::vector<Note> onThisDay(LocalDay today);
  // The local days of `month` with entries, in order.
  std::vector<DayMark> monthMarks(std::chrono::year_month month);
  // Every tag with the number of notes that carry it, most used first.
  std::vector<TagCount> tagCounts();
  // The uuids of the notes that carry `tag` (folded, without "#").
  std::unordered_set<std::string> notesTagged(const std::string& tag);

  // Listeners are called after each completed operation.
  int addListener(std::function<void()> listener);
  void removeListener(int id);

  // The live note with this uuid, or null.
  NotePtr find(const std::string& uuid) const;

 private:
  void init();
  struct Loaded;
  void finishLoading(std::shared_ptr<Loaded> loaded);
  void notify();
  void requireOpen() const;
  void markChanged();
  // Makes `note` the live value and keeps the lists current.
  NotePtr store(const Note& note);
  std::vector<NotePtr>* emotionList(const std::optional<std::string>& label) const;

  std::unique_ptr<SqliteDb> _db;
  std::optional<std::string> _openError;
  int _openErrorCode = 0;
  SqliteDb::LockPolicy _lockPolicy = SqliteDb::LockPolicy::kNeverWait;
  std::unordered_map<std::string, NotePtr> _live;
  // Lists are rebuilt from _live on first read after a change, so a long
  // import costs the same per row however large the store is.
  mutable bool _listsStale = false;
  mutable std::vector<NotePtr> _allNotes;
  mutable std::vector<NotePtr> _emotionNotes[kEmotionCount];
  // Search: the rowid of each live note, learnt on the first search and kept
  // up to date after it (see note_search.cpp).
  std::unordered_map<const Note*, std::int64_t> _rowids;
  bool _rowidsKnown = false;
  // The rowid of each note of _allNotes, by position; remade when the list's
  // order changes (_listOrder counts those changes).
  mutable std::uint64_t _listOrder = 0;
  std::uint64_t _rowidsAtOrder = ~std::uint64_t{0};
  std::vector<std::int64_t> _rowidsAt;
  void learnRowid(const NotePtr& note);
  std::vector<std::pair<int, std::function<void()>>> _listeners;
  int _nextListener = 0;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  Scheduler _schedule;
  Load _load;
  bool _loading = true;
  std::unordered_set<std::string> _deletedWhileLoading;
  // Last, so it stops (and is joined) before anything it could report to goes.
  std::jthread _loader;
};

}  // namespace penwick
