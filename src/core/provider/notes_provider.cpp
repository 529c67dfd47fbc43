// SPDX-License-Identifier: GPL-3.0-or-later
#include "provider/notes_provider.h"

#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>
#include <exception>
#include <stdexcept>

#include "base/clock_and_ids.h"
#include "base/paths.h"
#include "base/text_fingerprint.h"
#include "models/note_j.h"
#include "provider/deleted_notes.h"
#include "provider/journal_facts.h"
#include "provider/note_mood.h"
#include "provider/note_reader.h"
#include "provider/note_search.h"
#include "provider/note_table.h"
#include "provider/schema.h"
#include "provider/sqlite_db.h"

namespace penwick {

namespace {

std::string resultText(const Dict& result, const char* key) {
  const Value* v = find(result, key);
  if (!v) throw std::runtime_error(std::string("prediction result has no \"") + key + "\"");
  if (auto s = std::get_if<std::string>(v)) return *s;
  throw std::runtime_error(std::string("prediction result \"") + key + "\" is not text");
}
double resultNumber(const Dict& result, const char* key) {
  const Value* v = find(result, key);
  if (!v) throw std::runtime_error(std::string("prediction result has no \"") + key + "\"");
  if (auto d = std::get_if<double>(v)) return *d;
  if (auto i = std::get_if<std::int64_t>(v)) return static_cast<double>(*i);
  throw std::runtime_error(std::string("prediction result \"") + key + "\" is not a number");
}

std::optional<std::string> optionalText(const Dict& result, const char* key) {
  const Value* v = find(result, key);
  return v && !std::holds_alternative<std::monostate>(*v) ? std::optional(resultText(result, key)) : std::nullopt;
}
std::optional<double> optionalNumber(const Dict& result, const char* key) {
  const Value* v = find(result, key);
  return v && !std::holds_alternative<std::monostate>(*v) ? std::optional(resultNumber(result, key)) : std::nullopt;
}

// Statements that store a note and give back its rowid.
const std::string& writeStatement(std::optional<note_table::Write> how) {
  using note_table::Write;
  static const std::string insert = note_table::insertStatement() + " RETURNING rowid";
  static const std::string upserts[] = {note_table::upsertStatement(Write::kWhole) + " RETURNING rowid",
                                        note_table::upsertStatement(Write::kText) + " RETURNING rowid",
                                        note_table::upsertStatement(Write::kPrediction) + " RETURNING rowid",
                                        note_table::upsertStatement(Write::kCorrection) + " RETURNING rowid",
                                        note_table::upsertStatement(Write::kDate) + " RETURNING rowid"};
  return how ? upserts[static_cast<int>(*how)] : insert;
}

}  // namespace

NotesProvider::Scheduler NotesProvider::eventLoop() {
  return [](std::function<void()> task) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(task), Qt::QueuedConnection);
  };
}

NotesProvider::Scheduler NotesProvider::immediate() {
  return [](std::function<void()> task) { task(); };
}

NotesProvider::NotesProvider(Scheduler schedule, Load load) : _schedule(std::move(schedule)), _load(load) {
  std::weak_ptr<bool> alive = _alive;
  _schedule([this, alive] {
    if (!alive.expired()) open();
  });
}

void NotesProvider::open() {
  try {
    init();
  } catch (const std::exception& e) {
    _openError = e.what();
    _loading = false;
    const auto* store = dynamic_cast<const StoreError*>(&e);
    _openErrorCode = store ? store->code() : SQLITE_CANTOPEN;
    std::fprintf(stderr, "cannot open the notes database: %s\n", e.what());
    // Pages watching the store learn that it will stay closed.
    notify({StoreChange::Kind::kOpened, {}});
  }
}

void NotesProvider::reopenAfter(const std::function<void()>& whileClosed) {
  if (_loader.joinable()) {
    _loader.request_stop();
    _loader.join();
  }
  // Whatever the old connection's loader or tasks still post is dropped.
  _alive = std::make_shared<bool>(true);
  _db.reset();
  std::exception_ptr failed;
  try {
    whileClosed();
  } catch (...) {
    failed = std::current_exception();
  }
  _openError.reset();
  _openErrorCode = 0;
  _loading = true;
  _deletedWhileLoading.clear();
  takeAll({});
  open();
  if (failed) std::rethrow_exception(failed);
}

// The summaries as read off the window's thread.
struct NotesProvider::Loaded {
  std::vector<NoteSummary> summaries;
  std::string error;
  int errorCode = SQLITE_CANTOPEN;
};

std::string NotesProvider::openErrorInWords() const {
  return _openError ? StoreError(_openErrorCode, *_openError).inWords() : std::string();
}

void NotesProvider::setLockPolicy(SqliteDb::LockPolicy policy) {
  _lockPolicy = policy;
  if (_db) _db->setLockPolicy(policy);
}

NotesProvider::~NotesProvider() = default;

std::filesystem::path NotesProvider::databasePath() const { return dataDir() / "default.sqlite"; }

void NotesProvider::init() {
  auto db = std::make_unique<SqliteDb>(getAppSupportDir() / "default.sqlite");
  std::vector<NoteSummary> summaries;
  try {
    int version = -1;
    {
      sqlite3_stmt* s = db->prepare("PRAGMA user_version");
      if (sqlite3_step(s) == SQLITE_ROW) version = sqlite3_column_int(s, 0);
      sqlite3_reset(s);
    }
    if (version < 0 || version > schema::kVersion)
      throw StoreError(SQLITE_FORMAT, "unknown schema version " + std::to_string(version));
    // A search as the user types reads the index again at every key; its pages
    // stay in memory instead of being read from the file each time. A few
    // letters' pages take a few MiB; the cap keeps a pass over every note
    // (the dashboard's figures) from holding the journal in memory.
    db->exec("PRAGMA cache_size=-16384");
    note_search::addFunctions(db->handle());
    db->transaction([&] {
      db->exec(note_table::createStatement().c_str());
      // A journal of an earlier version is brought up to this one, once.
      schema::upgrade(*db, version);
      // What was deleted longer ago than "Recently deleted" keeps goes for good.
      deleted_notes::removeAll(*db, currentDateTime() - deleted_notes::kKeep);
      // Export reads the notes oldest first a row at a time, without sorting them all.
      db->exec(note_table::orderIndexStatement().c_str());
      // The search index holds up to 16 MiB of a transaction's words before
      // writing them out: an import's batch becomes a few large segments
      // instead of many small ones to merge later (a fifth less work).
      sqlite3_stmt* s = db->prepare("SELECT count(*) FROM NoteText_config WHERE k = 'hashsize' AND v = 16777216");
      const bool set = sqlite3_step(s) == SQLITE_ROW && sqlite3_column_int(s, 0) > 0;
      sqlite3_reset(s);
      if (!set) db->exec("INSERT INTO NoteText(NoteText, rank) VALUES ('hashsize', 16777216)");
    });
    {
      const auto& names = note_table::columnNames();
      sqlite3_stmt* s = db->prepare("SELECT name FROM pragma_table_info('Note') ORDER BY cid");
      size_t i = 0;
      bool ok = true;
      while (sqlite3_step(s) == SQLITE_ROW) {
        auto name = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        ok = ok && i < names.size() && name && name == names[i];
        ++i;
      }
      sqlite3_reset(s);
      if (!ok || i != names.size()) throw StoreError(SQLITE_FORMAT, "the table Note has an unknown layout");
    }
    if (_load == Load::Background) {
      _db = std::move(db);
      _db->setLockPolicy(_lockPolicy);
      _dataVersion = dataVersion();
      std::weak_ptr<bool> alive = _alive;
      _loader = std::jthread([this, alive, path = _db->path(), schedule = _schedule](std::stop_token stop) {
        // Behind the window's thread when the machine is busy (Linux takes a thread id here).
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
        auto loaded = std::make_shared<Loaded>();
        try {
          NoteReader reader(path);
          reader.forEachSummary([&](NoteSummary&& s) {
            loaded->summaries.push_back(std::move(s));
            return loaded->summaries.size() % 4096 != 0 || !stop.stop_requested();
          });
        } catch (const StoreError& e) {
          loaded->error = e.what();
          loaded->errorCode = e.code();
        } catch (const std::exception& e) {
          loaded->error = e.what();
        }
        if (stop.stop_requested()) return;
        schedule([this, alive, loaded] {
          if (!alive.expired()) finishLoading(loaded);
        });
      });
      // The store is open: pages can show that the notes are on their way.
      notify({StoreChange::Kind::kOpened, {}});
      return;
    }
    if (_load == Load::Inline)
      readSummaries(*db, [&](NoteSummary&& s) {
        summaries.push_back(std::move(s));
        return true;
      });
  } catch (const StoreError& e) {
    throw StoreError(e.code(), db->path().string() + ": " + e.what());
  } catch (const std::exception& e) {
    throw std::runtime_error(db->path().string() + ": " + e.what());
  }
  _db = std::move(db);
  _db->setLockPolicy(_lockPolicy);
  _dataVersion = dataVersion();
  takeAll(std::move(summaries));
  _loading = false;
  notify({StoreChange::Kind::kLoaded, {}});
}

void NotesProvider::finishLoading(std::shared_ptr<Loaded> loaded) {
  _loading = false;
  if (!loaded->error.empty()) {
    _openError = loaded->error;
    _openErrorCode = loaded->errorCode;
    _db.reset();
    takeAll({});
    std::fprintf(stderr, "cannot read the notes database: %s\n", loaded->error.c_str());
  } else if (_slots.empty() && _deletedWhileLoading.empty()) {
    takeAll(std::move(loaded->summaries));
  } else {
    // What was written or deleted while the notes were read is newer than what was read.
    for (auto& summary : loaded->summaries)
      if (!_slots.contains(summary.uuid) && !_deletedWhileLoading.contains(summary.uuid))
        keep(std::move(summary), true);
  }
  _deletedWhileLoading.clear();
  notify({StoreChange::Kind::kLoaded, {}});
}

void NotesProvider::reload() {
  requireOpen();
  std::vector<NoteSummary> summaries;
  // On a connection of its own, as at start: reading every note through the
  // store's would leave its page cache full of them.
  if (_load != Load::Never)
    NoteReader(_db->path()).forEachSummary([&](NoteSummary&& s) {
      summaries.push_back(std::move(s));
      return true;
    });
  takeAll(std::move(summaries));
  notify({StoreChange::Kind::kLoaded, {}});
}

void NotesProvider::requireOpen() const {
  if (!_db) throw StoreError(0, "the notes database is not open");
}

namespace {
// Newest first; the uuid keeps the order stable between notes created at the same instant.
bool newestFirst(const NoteSummary& a, const NoteSummary& b) {
  if (a.createdAt != b.createdAt) return a.createdAt > b.createdAt;
  return a.uuid < b.uuid;
}
}  // namespace

void NotesProvider::takeAll(std::vector<NoteSummary> summaries) {
  // A new table: rows made before keep the old one, and stay as they were.
  auto table = std::make_shared<NoteRows::Table>(std::make_move_iterator(summaries.begin()),
                                                 std::make_move_iterator(summaries.end()));
  summaries.clear();
  _table = std::move(table);
  _slots.clear();
  _slots.reserve(_table->size());
  for (std::uint32_t slot = 0; slot < _table->size(); ++slot) _slots[(*_table)[slot].uuid] = slot;
  _order = std::make_shared<NoteRows::Order>();
  _unplaced.clear();
  _orderStale = true;
  ++_orderVersion;
}

NoteRows::Order& NotesProvider::order() {
  ++_orderVersion;
  // Rows handed out share the order: they keep theirs, the store changes a copy.
  if (_order.use_count() > 1) _order = std::make_shared<NoteRows::Order>(*_order);
  return *_order;
}

const std::vector<std::uint32_t>& NotesProvider::placesByRowid() {
  const auto sorted = sortedOrder();
  if (_placesVersion == _orderVersion) return _places;
  const NoteRows::Table& table = *_table;
  std::int64_t last = -1;
  for (std::uint32_t slot : *sorted) last = std::max(last, table[slot].rowid);
  _places.assign(static_cast<std::size_t>(last + 1), 0);
  for (std::uint32_t place = 0; place < sorted->size(); ++place)
    if (const std::int64_t rowid = table[(*sorted)[place]].rowid; rowid >= 0)
      _places[static_cast<std::size_t>(rowid)] = place + 1;
  _placesVersion = _orderVersion;
  return _places;
}

std::shared_ptr<const NoteRows::Order> NotesProvider::sortedOrder() {
  const NoteRows::Table& table = *_table;
  const auto bySlot = [&table](std::uint32_t a, std::uint32_t b) { return newestFirst(table[a], table[b]); };
  if (_orderStale) {
    auto fresh = std::make_shared<NoteRows::Order>();
    fresh->reserve(_slots.size());
    for (const auto& [uuid, slot] : _slots) fresh->push_back(slot);
    std::sort(fresh->begin(), fresh->end(), bySlot);
    _order = std::move(fresh);
    _orderStale = false;
    ++_orderVersion;
    _unplaced.clear();
  } else if (!_unplaced.empty()) {
    // New notes of an import: sorted among themselves, then merged in one pass.
    std::sort(_unplaced.begin(), _unplaced.end(), bySlot);
    NoteRows::Order& o = order();
    const auto middle = static_cast<std::ptrdiff_t>(o.size());
    o.insert(o.end(), _unplaced.begin(), _unplaced.end());
    std::inplace_merge(o.begin(), o.begin() + middle, o.end(), bySlot);
    _unplaced.clear();
  }
  return _order;
}

void NotesProvider::keep(NoteSummary summary, bool many) {
  if (_load == Load::Never) return;
  NoteRows::Table& table = *_table;
  const auto bySlot = [&table](std::uint32_t a, std::uint32_t b) { return newestFirst(table[a], table[b]); };
  auto it = _slots.find(summary.uuid);
  if (it == _slots.end()) {
    const auto slot = static_cast<std::uint32_t>(table.size());
    table.push_back(std::move(summary));
    _slots.emplace(table.back().uuid, slot);
    if (_orderStale) return;
    if (many || !_unplaced.empty()) {
      _unplaced.push_back(slot);  // placed when next read
    } else {
      NoteRows::Order& o = order();
      o.insert(std::upper_bound(o.begin(), o.end(), slot, bySlot), slot);
    }
    return;
  }
  const std::uint32_t slot = it->second;
  NoteSummary& kept = table[slot];
  const bool moves = kept.createdAt != summary.createdAt;
  if (kept.rowid != summary.rowid) ++_orderVersion;  // the search's places go by rowid
  kept = std::move(summary);
  // The key views the summary's own uuid, whose bytes may have moved.
  auto node = _slots.extract(it);
  node.key() = kept.uuid;
  _slots.insert(std::move(node));
  if (!moves || _orderStale) return;
  if (many || std::ranges::find(_unplaced, slot) != _unplaced.end()) {
    _orderStale = true;  // sorted whole when next read
    return;
  }
  // A new creation time moves the note.
  NoteRows::Order& o = order();
  o.erase(std::ranges::find(o, slot));
  o.insert(std::upper_bound(o.begin(), o.end(), slot, bySlot), slot);
}

void NotesProvider::forget(const std::string& uuid) {
  auto it = _slots.find(uuid);
  if (it == _slots.end()) return;
  const std::uint32_t slot = it->second;
  _slots.erase(it);
  if (_orderStale) return;
  if (auto u = std::ranges::find(_unplaced, slot); u != _unplaced.end()) {
    _unplaced.erase(u);
    return;
  }
  NoteRows::Order& o = order();
  o.erase(std::ranges::find(o, slot));
}

NoteRows NotesProvider::rows() { return NoteRows(_table, sortedOrder()); }

std::size_t NotesProvider::count(const NoteFilter& filter) {
  if (filter.empty()) return _slots.size();
  return rows(filter).size();
}

NotesProvider::Counts NotesProvider::counts() const {
  Counts c;
  c.notes = _slots.size();
  const NoteRows::Table& table = *_table;
  for (const auto& [uuid, slot] : _slots) {
    const NoteSummary& n = table[slot];
    if (Label e = n.emotion())
      if (auto i = emotionIndex(*e)) ++c.emotions[*i];
    if (!n.emotionLabel && n.hasWords) ++c.unclassified;
  }
  return c;
}

const NoteSummary* NotesProvider::summary(const std::string& uuid) const {
  auto it = _slots.find(uuid);
  return it == _slots.end() ? nullptr : &(*_table)[it->second];
}

bool NotesProvider::stored(const std::string& uuid) const {
  if (_load != Load::Never) return summary(uuid) != nullptr;
  if (!_db) return false;
  sqlite3_stmt* s = _db->prepare("SELECT 1 FROM Note WHERE uuid = ?1");
  sqlite3_bind_text(s, 1, uuid.data(), static_cast<int>(uuid.size()), SQLITE_STATIC);
  const int rc = sqlite3_step(s);
  sqlite3_reset(s);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) throw StoreError(StoreError::codeOf(rc), _db->error());
  return rc == SQLITE_ROW;
}

std::optional<Note> NotesProvider::read(const std::string& uuid) const {
  static const std::string sql = note_table::selectStatement() + " WHERE uuid = ?1";
  sqlite3_stmt* s = _db->prepare(sql);
  sqlite3_bind_text(s, 1, uuid.data(), static_cast<int>(uuid.size()), SQLITE_STATIC);
  std::optional<Note> note;
  const int rc = sqlite3_step(s);
  if (rc == SQLITE_ROW) note = note_table::read(s);
  sqlite3_reset(s);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) throw StoreError(StoreError::codeOf(rc), _db->error());
  return note;
}

std::optional<Note> NotesProvider::find(const std::string& uuid) const {
  if (!_db) return std::nullopt;
  return read(uuid);
}

void NotesProvider::forEachNote(const std::function<void(std::size_t)>& total,
                                const std::function<bool(const Note&)>& each) {
  requireOpen();
  // A connection of its own: one state of the journal from start to end,
  // whatever `each` writes meanwhile.
  NoteReader(_db->path()).forEachNote(total, each);
}

std::optional<MoodFacts> NotesProvider::moodFacts(const std::string& uuid) const {
  if (!_db) return std::nullopt;
  return note_mood::read(*_db, uuid);
}

Note NotesProvider::write(std::optional<note_table::Write> how, const Note& note, StoreChange::Kind kind,
                          const std::optional<MoodFacts>& mood, std::string original) {
  std::int64_t rowid = 0;
  _db->transaction([&] {
    sqlite3_stmt* s = _db->prepare(writeStatement(how));
    note_table::bind(s, note);
    rowid = _db->runForInteger(s);
    // Tags and word count follow the text in the same transaction.
    using note_table::Write;
    if (!how || *how == Write::kWhole || *how == Write::kText) journal_facts::keep(*_db, note.uuid, note.text);
    if (mood) note_mood::keep(*_db, note.uuid, *mood);
  });
  // Imported rows come many at a time: placed in the order once when next read.
  keep(summarize(note, rowid), kind == StoreChange::Kind::kImported);
  // An import or a restore brings a version the open note's window has not
  // seen, as another program's write would.
  if (kind == StoreChange::Kind::kImported || kind == StoreChange::Kind::kRestored)
    _written.erase(note.uuid);
  else
    _written[note.uuid] = note.updatedAt;
  notify({kind, note.uuid, std::move(original)});
  return note;
}

Note NotesProvider::addNote(std::optional<DateTime> createdAt) {
  requireOpen();
  DateTime now = currentDateTime();
  return write(std::nullopt, Note{randomString(), createdAt.value_or(now), now, ""}, StoreChange::Kind::kAdded);
}

Note NotesProvider::updateNote(const Note& note, const std::optional<Dict>& result) {
  requireOpen();
  if (!result) return saveText(note);
  // What the row will hold after the write, worked out before touching anything.
  std::optional<Note> existing = read(note.uuid);
  Note next = existing ? *existing : note;
  if (!existing) {
    next.actualEmotionLabel.reset();
    next.actualSentimentLabel.reset();
  }
  next.updatedAt = currentDateTime();
  next.emotionLabel = resultText(*result, "emotionLabel");
  next.emotionScore = resultNumber(*result, "emotionScore");
  next.sentimentLabel = resultText(*result, "sentimentLabel");
  next.sentimentScore = resultNumber(*result, "sentimentScore");
  next.predictionUpdatedAt = next.updatedAt;
  // `note` carries the text that was sent to be classified.
  const MoodFacts mood{textFingerprint(note.text), optionalText(*result, "emotionRunnerUp"),
                       optionalNumber(*result, "emotionRunnerUpScore")};
  return write(note_table::Write::kPrediction, next, StoreChange::Kind::kPrediction, mood);
}

bool NotesProvider::changedElsewhere(const std::string& uuid, DateTime base) const {
  const NoteSummary* stored = summary(uuid);
  if (!stored || stored->updatedAt == base) return false;
  auto own = _written.find(uuid);
  return own == _written.end() || own->second != stored->updatedAt;
}

Note NotesProvider::saveText(const Note& edit) {
  // Another program may have written since the window last looked.
  noticeOtherWriters();
  const auto from = std::pair(edit.uuid, edit.updatedAt);
  auto copy = _copies.find(from);
  // Later saves from a version that was kept apart go on into its copy.
  const std::string& target = copy != _copies.end() ? copy->second : edit.uuid;
  std::optional<Note> existing = read(target);
  // An empty title is no title: the row shows the date.
  const std::optional<std::string> title = edit.title && !edit.title->empty() ? edit.title : std::nullopt;
  if (existing && copy == _copies.end() && existing->updatedAt != edit.updatedAt &&
      (existing->text != edit.text || existing->title != title)) {
    auto own = _written.find(edit.uuid);
    if (own == _written.end() || own->second != existing->updatedAt) {
      // Written by someone else since the edit began: both stay.
      const DateTime now = currentDateTime();
      Note kept{randomString(), existing->createdAt, now, edit.text};
      kept.title = title && title != existing->title ? *title + " (your edit, kept apart)" : kKeptApartTitle;
      std::fprintf(stderr, "note %s changed elsewhere while edited here: the edit is kept as note %s\n",
                   edit.uuid.c_str(), kept.uuid.c_str());
      _copies[from] = kept.uuid;
      _keptApart.push_back({edit.uuid, kept.uuid});
      return write(std::nullopt, kept, StoreChange::Kind::kKeptApart, std::nullopt, edit.uuid);
    }
  }
  Note next = existing ? *existing : edit;
  if (!existing) {
    next.uuid = target;
    next.actualEmotionLabel.reset();
    next.actualSentimentLabel.reset();
  }
  next.updatedAt = currentDateTime();
  next.text = edit.text;
  // A copy keeps the title that says what it is.
  if (copy == _copies.end() || !existing) next.title = title;
  return write(note_table::Write::kText, next, StoreChange::Kind::kText);
}

std::int64_t NotesProvider::dataVersion() {
  sqlite3_stmt* s = _db->prepare("PRAGMA data_version");
  const int rc = sqlite3_step(s);
  const std::int64_t version = rc == SQLITE_ROW ? sqlite3_column_int64(s, 0) : 0;
  sqlite3_reset(s);
  if (rc != SQLITE_ROW) throw StoreError(StoreError::codeOf(rc), _db->error());
  return version;
}

bool NotesProvider::noticeOtherWriters() {
  // While the notes are being read the loader sees what was there; the first look after catches up.
  if (!_db || _loading) return false;
  const std::int64_t version = dataVersion();
  if (version == _dataVersion) return false;
  _dataVersion = version;
  reload();
  return true;
}

Note NotesProvider::correctLabels(const std::string& uuid, const std::optional<std::string>& emotion,
                                 const std::optional<std::string>& sentiment) {
  requireOpen();
  if (emotion && !emotionIndex(*emotion)) throw std::runtime_error("\"" + *emotion + "\" is not an emotion");
  if (sentiment && std::ranges::find(kSentimentLabels, *sentiment) == std::end(kSentimentLabels))
    throw std::runtime_error("\"" + *sentiment + "\" is not a sentiment");
  std::optional<Note> existing = read(uuid);
  if (!existing) throw std::runtime_error("no note " + uuid + " to correct");
  Note next = *existing;
  next.actualEmotionLabel = emotion;
  next.actualSentimentLabel = sentiment;
  return write(note_table::Write::kCorrection, next, StoreChange::Kind::kCorrection);
}

Note NotesProvider::setCreatedAt(const std::string& uuid, DateTime createdAt) {
  requireOpen();
  std::optional<Note> existing = read(uuid);
  if (!existing) throw std::runtime_error("no note " + uuid + " to date");
  Note next = *existing;
  next.createdAt = createdAt;
  next.updatedAt = currentDateTime();
  return write(note_table::Write::kDate, next, StoreChange::Kind::kDated);
}

void NotesProvider::upsertFromDict(const Dict& row, const std::vector<std::string>& columns) {
  requireOpen();
  importNote(NoteJ::fromListRow(row, columns));
}

void NotesProvider::importNote(const Note& note) {
  requireOpen();
  write(note_table::Write::kWhole, note, StoreChange::Kind::kImported);
}

void NotesProvider::importNotes(const std::vector<Note>& notes) {
  requireOpen();
  if (notes.empty()) return;
  using note_table::Write;
  std::vector<std::int64_t> rowids(notes.size());
  auto writeOne = [&](std::size_t i) {
    sqlite3_stmt* s = _db->prepare(writeStatement(Write::kWhole));
    note_table::bind(s, notes[i]);
    rowids[i] = _db->runForInteger(s);
    journal_facts::keep(*_db, notes[i].uuid, notes[i].text);
  };
  // Only what was committed reaches the summaries.
  auto keepStored = [&](std::size_t stored) {
    for (std::size_t i = 0; i < stored; ++i) keep(summarize(notes[i], rowids[i]), true);
    if (stored) notify({StoreChange::Kind::kImported, notes[stored - 1].uuid});
  };
  auto writeAll = [&] {
    _db->exec(note_table::createStagingStatement().c_str());
    sqlite3_stmt* stage = _db->prepare(note_table::stageStatement());
    for (const Note& note : notes) {
      note_table::bind(stage, note);
      _db->run(stage);
    }
    std::unordered_map<std::string, std::int64_t> stored;
    sqlite3_stmt* store = _db->prepare(note_table::storeStagedStatement());
    int rc;
    while ((rc = sqlite3_step(store)) == SQLITE_ROW)
      if (_load != Load::Never)
        stored.insert_or_assign(reinterpret_cast<const char*>(sqlite3_column_text(store, 0)),
                                sqlite3_column_int64(store, 1));
    sqlite3_reset(store);
    if (rc != SQLITE_DONE) throw StoreError(StoreError::codeOf(rc), _db->error());
    _db->run(_db->prepare("DELETE FROM temp.NoteImport"));
    for (std::size_t i = 0; i < notes.size(); ++i) {
      if (_load != Load::Never) rowids[i] = stored.at(notes[i].uuid);
      journal_facts::keep(*_db, notes[i].uuid, notes[i].text);
    }
  };
  try {
    _db->transaction(writeAll);
  } catch (const std::exception&) {
    // Again a note at a time: every note before the failing one is stored.
    for (std::size_t stored = 0; stored < notes.size(); ++stored) {
      try {
        _db->transaction([&] { writeOne(stored); });
      } catch (const std::exception& e) {
        keepStored(stored);
        throw ImportBatchError(stored, e.what());
      }
    }
  }
  keepStored(notes.size());
}

std::optional<Note> NotesProvider::deleteNote(const std::string& uuid) {
  requireOpen();
  std::optional<Note> removed = read(uuid);
  if (!removed) return std::nullopt;
  _db->transaction([&] { deleted_notes::moveIn(*_db, uuid, currentDateTime()); });
  if (_loading) _deletedWhileLoading.insert(uuid);
  forget(uuid);
  notify({StoreChange::Kind::kDeleted, uuid});
  return removed;
}

std::vector<DeletedNote> NotesProvider::recentlyDeleted() {
  requireOpen();
  return deleted_notes::list(*_db);
}

Note NotesProvider::restoreDeleted(const std::string& uuid) {
  requireOpen();
  std::optional<Note> deleted = deleted_notes::read(*_db, uuid);
  if (!deleted) throw std::runtime_error("no deleted note " + uuid + " to restore");
  Note back = *deleted;
  // A note stored meanwhile under the same uuid (an import) stays; this one comes back beside it.
  if (read(uuid)) back.uuid = randomString();
  std::int64_t rowid = 0;
  _db->transaction([&] {
    sqlite3_stmt* s = _db->prepare(writeStatement(std::nullopt));
    note_table::bind(s, back);
    rowid = _db->runForInteger(s);
    journal_facts::keep(*_db, back.uuid, back.text);
    deleted_notes::remove(*_db, uuid);
  });
  _deletedWhileLoading.erase(back.uuid);
  keep(summarize(back, rowid));
  _written.erase(back.uuid);
  notify({StoreChange::Kind::kRestored, back.uuid});
  return back;
}

void NotesProvider::deleteForGood(const std::string& uuid) {
  requireOpen();
  bool removed = false;
  _db->transaction([&] { removed = deleted_notes::remove(*_db, uuid); });
  if (removed) notify({StoreChange::Kind::kGoneForGood, uuid});
}

std::size_t NotesProvider::emptyDeleted() {
  requireOpen();
  std::size_t removed = 0;
  _db->transaction([&] { removed = deleted_notes::removeAll(*_db); });
  if (removed) notify({StoreChange::Kind::kGoneForGood, {}});
  return removed;
}

Note NotesProvider::restoreNote(const Note& note) {
  requireOpen();
  return write(note_table::Write::kWhole, note, StoreChange::Kind::kRestored);
}

int NotesProvider::addListener(std::function<void()> listener) {
  _listeners.emplace_back(++_nextListener, std::move(listener));
  return _nextListener;
}

void NotesProvider::removeListener(int id) {
  std::erase_if(_listeners, [id](const auto& l) { return l.first == id; });
}

void NotesProvider::notify(StoreChange change) {
  ++_revision;
  _lastChange = std::move(change);
  auto listeners = _listeners;  // a listener may remove itself
  for (auto& [id, listener] : listeners) listener();
}

}  // namespace penwick
