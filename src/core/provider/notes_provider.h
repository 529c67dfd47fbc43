// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The notes store: one SQLite database, a summary of every note in memory for
// the lists, counts and chart the pages show, and the operations that change
// notes. Every operation runs on the main thread.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "models/import_batch.h"
#include "models/labels.h"
#include "models/mood.h"
#include "models/note.h"
#include "models/note_summary.h"
#include "models/value.h"
#include "models/writing_stats.h"
#include "provider/deleted_notes.h"
#include "provider/journal_stats.h"
#include "provider/note_rows.h"
#include "provider/note_search.h"
#include "provider/note_table.h"
#include "provider/sqlite_db.h"

namespace penwick {

// What a notification was about. Listeners that only repaint need not look;
// those that keep something of their own (a chart, an open note) can tell
// whether it concerns them.
struct StoreChange {
  enum class Kind {
    kOpened,     // the store opened (or failed to: openError()); notes may still be loading
    kLoaded,     // every note has been read (also after reload())
    kAdded,      // a new note, `uuid`
    kText,       // a text save of `uuid`
    kPrediction, // a classification stored for `uuid`
    kCorrection, // the user's own labels for `uuid`
    kImported,   // imported rows: `uuid` is the last one's
    kDeleted,    // `uuid` moved to "Recently deleted"
    kRestored,   // `uuid` stored exactly as given, or back from "Recently deleted"
    kDated,      // the user's own date for `uuid`: it moved in the order
    kGoneForGood,  // "Recently deleted" lost `uuid` (or, when empty, all of it)
    kKeptApart,  // an edit of `original`, changed elsewhere meanwhile, stored as the new note `uuid`
  };
  Kind kind = Kind::kOpened;
  std::string uuid;
  std::string original;
};

// A text edit that was not written over a version another program stored
// meanwhile: `copy` holds the edit, `original` the other version.
struct KeptApart {
  std::string original;
  std::string copy;
};

// Title of the note an edit is kept in when its note changed elsewhere meanwhile.
inline constexpr const char* kKeptApartTitle = "Your edit (the entry was changed elsewhere meanwhile)";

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
  // Never: no summary is read or kept, so memory stays flat however large the
  // journal (penwick-cli's import and export); lists and counts stay empty,
  // summary() finds nothing, and stored() asks the journal.
  enum class Load { Inline, Background, Never };

  // Starts `init` through `schedule` without waiting for it; never fails.
  explicit NotesProvider(Scheduler schedule = eventLoop(), Load load = Load::Inline);
  ~NotesProvider();
  NotesProvider(const NotesProvider&) = delete;
  NotesProvider& operator=(const NotesProvider&) = delete;

  static constexpr const auto& kEmotionLabels = penwick::kEmotionLabels;

  // What the pages read. The store keeps a summary of every note in memory
  // (NoteSummary: no whole text); lists ask for rows, counts for numbers, and
  // the whole note is read from the journal when it is needed.

  // The notes `filter` lets through, newest createdAt first (uuid breaks ties):
  // a count and the summary at each row. Unnarrowed it shares the store's own
  // order and costs nothing; a search answers from the index (note_search.cpp).
  NoteRows rows(const NoteFilter& filter);
  NoteRows rows();
  // How many notes `filter` lets through.
  std::size_t count(const NoteFilter& filter);
  struct Counts {
    std::size_t notes = 0;
    // Per emotion of kEmotionLabels, the user's own label winning over the prediction.
    std::array<std::size_t, kEmotionCount> emotions{};
    // Notes with words and no prediction: what "Classify all" would send.
    std::size_t unclassified = 0;
  };
  // The dashboard's numbers, in one pass over the summaries.
  Counts counts() const;

  // The whole note as stored, read from the journal; none when no note has
  // this uuid (or the store is not open).
  std::optional<Note> find(const std::string& uuid) const;
  // What the last classification of the note left beside it (see note_mood.h);
  // none for a note classified before it was kept, or never.
  std::optional<MoodFacts> moodFacts(const std::string& uuid) const;
  // The note's summary as the lists show it, or null. Valid until the next change.
  const NoteSummary* summary(const std::string& uuid) const;
  // Whether a note with this uuid is stored (not counting "Recently deleted").
  bool stored(const std::string& uuid) const;
  // Every stored note whole, oldest createdAt first, one at a time from the
  // journal (never all at once), until `each` returns false; `total` is told
  // the count first. On the store's thread; another thread uses a NoteReader
  // over databasePath().
  void forEachNote(const std::function<void(std::size_t total)>& total, const std::function<bool(const Note&)>& each);

  // Reads every summary from the journal again, as a fresh start would (the
  // file was replaced, another program wrote to it), and notifies once.
  void reload();
  // Grows with every change the store notifies; equal revisions mean equal contents.
  std::uint64_t revision() const { return _revision; }
  // What the latest notification was about.
  const StoreChange& lastChange() const { return _lastChange; }

  // Closes the journal, runs `whileClosed` (which may put another file in its
  // place), then opens it again and reads every note as a fresh start would,
  // notifying as a start does. When `whileClosed` throws, the journal opens
  // again as it is and the error passes on.
  void reopenAfter(const std::function<void()>& whileClosed);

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

  // Inserts a new empty note, created now or at `createdAt` (a day chosen in
  // the calendar), and returns it.
  Note addNote(std::optional<DateTime> createdAt = std::nullopt);
  // Without result: writes text, title and updatedAt onto the stored note with the same
  // uuid (the whole note when none is stored). `note.updatedAt` is the version
  // the edit started from: when another program has stored a different text
  // since, it is never written over; the edit goes into a new note titled
  // kKeptApartTitle beside it (as do later saves from that same version), and
  // takeKeptApart() tells. With result: writes the two
  // labels, the two scores, predictionUpdatedAt and updatedAt. User-given labels
  // are never written. Returns the note as now stored.
  Note updateNote(const Note& note, const std::optional<Dict>& result = std::nullopt);
  // The user's own labels for a stored note: an emotion of kEmotionLabels and a
  // sentiment of kSentimentLabels, or none to clear that correction. Only
  // actualEmotionLabel and actualSentimentLabel are written; they win over the
  // prediction wherever the note's emotion or sentiment is shown or counted.
  Note correctLabels(const std::string& uuid, const std::optional<std::string>& emotion,
                        const std::optional<std::string>& sentiment);
  // The user's own date for a stored note: writes createdAt and updatedAt
  // only; the note takes its new place in the order.
  Note setCreatedAt(const std::string& uuid, DateTime createdAt);
  // Inserts or wholly overwrites the note built from one imported CSV row.
  void upsertFromDict(const Dict& row, const std::vector<std::string>& columns);
  // Inserts or wholly overwrites one imported note (any file format's row).
  void importNote(const Note& note);
  // Inserts or wholly overwrites imported notes in order: all in one
  // transaction, then one notification. When one fails, the batch is written
  // again a note at a time, so every note before it is stored, and
  // ImportBatchError names it.
  void importNotes(const std::vector<Note>& notes);
  // Moves the note to "Recently deleted" (deleted_notes.h) and returns what
  // was stored; nullopt when no note has this uuid.
  std::optional<Note> deleteNote(const std::string& uuid);
  // Stores `note` exactly as given (a JSON export read back) and returns it.
  Note restoreNote(const Note& note);

  // "Recently deleted", the latest deleted first; notes deleted more than
  // deleted_notes::kKeepDays ago go for good when the store opens.
  std::vector<DeletedNote> recentlyDeleted();
  // Brings a deleted note back as it was (under a new uuid when a note with
  // its own was stored meanwhile) and returns it.
  Note restoreDeleted(const std::string& uuid);
  // Removes one deleted note, or all of them, for good.
  void deleteForGood(const std::string& uuid);
  std::size_t emptyDeleted();

  // Other programs writing to the journal (penwick-cli import): when the
  // journal changed since the store last looked (PRAGMA data_version), every
  // summary is read again (reload()) and true is returned. Every text save
  // looks first.
  bool noticeOtherWriters();
  // Whether the stored note is no longer the version `base` (its updatedAt
  // when the window read it) nor one this store wrote: another program wrote
  // it since.
  bool changedElsewhere(const std::string& uuid, DateTime base) const;
  // Edits kept apart since last asked (see updateNote), oldest first.
  std::vector<KeptApart> takeKeptApart() { return std::exchange(_keptApart, {}); }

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

  // Listeners are called after each completed operation; lastChange() says
  // what it was.
  int addListener(std::function<void()> listener);
  void removeListener(int id);

 private:
  void init();
  // init, with a failure kept as openError() and told to the listeners.
  void open();
  struct Loaded;
  void finishLoading(std::shared_ptr<Loaded> loaded);
  void notify(StoreChange change);
  void requireOpen() const;
  // Reads the stored note with this uuid through the store's connection.
  std::optional<Note> read(const std::string& uuid) const;
  // Writes `note` (whole, or as `how` says onto a stored note) in one
  // transaction, keeps its summary and notifies; returns the note as now stored.
  Note write(std::optional<note_table::Write> how, const Note& note, StoreChange::Kind kind,
             const std::optional<MoodFacts>& mood = std::nullopt, std::string original = {});
  Note saveText(const Note& edit);
  std::int64_t dataVersion();
  // Makes `summary` the note's summary in memory and keeps the order current;
  // `many` (an import) leaves placing it to the next read.
  void keep(NoteSummary summary, bool many = false);
  void forget(const std::string& uuid);
  // Takes the summaries read from the journal as the store's whole contents.
  void takeAll(std::vector<NoteSummary> summaries);
  NoteRows::Order& order();  // the order, unshared, to change it
  std::shared_ptr<const NoteRows::Order> sortedOrder();
  // Each listed note's place in the sorted order plus one (0: not listed),
  // by rowid, as the search index answers; made again after the order changed.
  const std::vector<std::uint32_t>& placesByRowid();

  std::unique_ptr<SqliteDb> _db;
  std::optional<std::string> _openError;
  int _openErrorCode = 0;
  SqliteDb::LockPolicy _lockPolicy = SqliteDb::LockPolicy::kNeverWait;
  // One summary per note by slot. Rows share the table, so a slot is never
  // reused: a removed note's slot stays (unlisted) until the journal is read
  // whole again, which starts a new table.
  std::shared_ptr<NoteRows::Table> _table = std::make_shared<NoteRows::Table>();
  // The listed notes: uuid to slot. A key views the uuid of its summary (the
  // table never moves a summary; keep() points the key anew).
  std::unordered_map<std::string_view, std::uint32_t> _slots;
  // The listed slots, newest first; shared with rows made since it last changed.
  std::shared_ptr<NoteRows::Order> _order = std::make_shared<NoteRows::Order>();
  // New notes not yet in _order (an import's), merged in when next read.
  std::vector<std::uint32_t> _unplaced;
  // Set when notes may have moved: sorted whole again when next read.
  bool _orderStale = false;
  // Grows with every change of the order (or of a listed note's rowid).
  std::uint64_t _orderVersion = 0;
  std::vector<std::uint32_t> _places;
  std::uint64_t _placesVersion = ~std::uint64_t{0};
  std::uint64_t _revision = 0;
  StoreChange _lastChange;
  std::vector<std::pair<int, std::function<void()>>> _listeners;
  int _nextListener = 0;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  Scheduler _schedule;
  Load _load;
  bool _loading = true;
  std::unordered_set<std::string> _deletedWhileLoading;
  // Other writers: the journal's data_version when last looked, what this
  // store itself last wrote to each note (its updatedAt), and where the edits
  // that started from a version changed elsewhere went (uuid and that
  // version's updatedAt, to the copy's uuid).
  std::int64_t _dataVersion = 0;
  std::unordered_map<std::string, DateTime> _written;
  std::map<std::pair<std::string, DateTime>, std::string> _copies;
  std::vector<KeptApart> _keptApart;
  // Last, so it stops (and is joined) before anything it could report to goes.
  std::jthread _loader;
};

}  // namespace penwick
