// SPDX-License-Identifier: GPL-3.0-or-later
#include "provider/notes_provider.h"

#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>
#include <stdexcept>

#include "base/clock_and_ids.h"
#include "base/paths.h"
#include "models/note_j.h"
#include "provider/journal_facts.h"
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

// Stores `note` in one transaction: inserted whole, or as `write` says onto a stored note.
void writeNote(SqliteDb& db, std::optional<note_table::Write> write, const Note& note) {
  using note_table::Write;
  static const std::string insert = note_table::insertStatement();
  static const std::string upserts[] = {note_table::upsertStatement(Write::kWhole),
                                        note_table::upsertStatement(Write::kText),
                                        note_table::upsertStatement(Write::kPrediction),
                                        note_table::upsertStatement(Write::kCorrection)};
  db.transaction([&] {
    sqlite3_stmt* s = db.prepare(write ? upserts[static_cast<int>(*write)] : insert);
    note_table::bind(s, note);
    db.run(s);
    // Tags and word count follow the text in the same transaction.
    if (!write || *write == Write::kWhole || *write == Write::kText) journal_facts::keep(db, note.uuid, note.text);
  });
}

// Newest first; the uuid keeps the order stable between notes created at the same instant.
bool newestFirst(const NotePtr& a, const NotePtr& b) {
  if (a->createdAt != b->createdAt) return a->createdAt > b->createdAt;
  return a->uuid < b->uuid;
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
    if (alive.expired()) return;
    try {
      init();
    } catch (const std::exception& e) {
      _openError = e.what();
      _loading = false;
      const auto* store = dynamic_cast<const StoreError*>(&e);
      _openErrorCode = store ? store->code() : SQLITE_CANTOPEN;
      std::fprintf(stderr, "cannot open the notes database: %s\n", e.what());
      // Pages watching the store learn that it will stay closed.
      notify();
    }
  });
}

// The stored notes as read off the window's thread, and the same newest first.
struct NotesProvider::Loaded {
  std::unordered_map<std::string, NotePtr> live;
  std::vector<NotePtr> sorted;
  std::string error;
  int errorCode = SQLITE_CANTOPEN;
};

namespace {

// Reads every stored note through a read-only connection of its own (the log
// lets it read while the store writes). Stops early when asked.
void readNotes(const std::filesystem::path& path, const std::stop_token& stop,
               std::unordered_map<std::string, NotePtr>& live) {
  sqlite3* db = nullptr;
  if (int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr); rc != SQLITE_OK) {
    std::string why = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    throw StoreError(StoreError::codeOf(rc), path.string() + ": " + why);
  }
  sqlite3_stmt* s = nullptr;
  const std::string sql = note_table::selectStatement();
  int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
  std::size_t rows = 0;
  if (rc == SQLITE_OK) {
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
      auto n = std::make_shared<Note>(note_table::read(s));
      live.emplace(n->uuid, std::move(n));
      if (++rows % 4096 == 0 && stop.stop_requested()) break;
    }
  }
  const std::string why = rc == SQLITE_DONE || rc == SQLITE_ROW ? "" : sqlite3_errmsg(db);
  const int code = StoreError::codeOf(sqlite3_extended_errcode(db));
  sqlite3_finalize(s);
  sqlite3_close(db);
  if (!why.empty()) throw StoreError(code, path.string() + ": " + why);
}

}  // namespace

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
  std::unordered_map<std::string, NotePtr> live;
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
    // stay in memory instead of being read from the file each time.
    db->exec("PRAGMA cache_size=-65536");
    db->transaction([&] {
      db->exec(note_table::createStatement().c_str());
      // A journal of an earlier version is brought up to this one, once.
      schema::upgrade(*db, version);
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
      std::weak_ptr<bool> alive = _alive;
      _loader = std::jthread([this, alive, path = _db->path(), schedule = _schedule](std::stop_token stop) {
        // Behind the window's thread when the machine is busy (Linux takes a thread id here).
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
        auto loaded = std::make_shared<Loaded>();
        try {
          readNotes(path, stop, loaded->live);
          loaded->sorted.reserve(loaded->live.size());
          for (const auto& [uuid, note] : loaded->live) loaded->sorted.push_back(note);
          std::sort(loaded->sorted.begin(), loaded->sorted.end(), newestFirst);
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
      notify();
      return;
    }
    sqlite3_stmt* s = db->prepare(note_table::selectStatement());  // sorted in memory
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
      auto n = std::make_shared<Note>(note_table::read(s));
      live.emplace(n->uuid, std::move(n));
    }
    sqlite3_reset(s);
    if (rc != SQLITE_DONE) throw StoreError(StoreError::codeOf(rc), db->error());
  } catch (const StoreError& e) {
    throw StoreError(e.code(), db->path().string() + ": " + e.what());
  } catch (const std::exception& e) {
    throw std::runtime_error(db->path().string() + ": " + e.what());
  }
  _db = std::move(db);
  _db->setLockPolicy(_lockPolicy);
  _live = std::move(live);
  _loading = false;
  markChanged();
  notify();
}

void NotesProvider::finishLoading(std::shared_ptr<Loaded> loaded) {
  _loading = false;
  if (!loaded->error.empty()) {
    _openError = loaded->error;
    _openErrorCode = loaded->errorCode;
    _db.reset();
    std::fprintf(stderr, "cannot read the notes database: %s\n", loaded->error.c_str());
  } else if (_live.empty() && _deletedWhileLoading.empty()) {
    _live = std::move(loaded->live);
    _allNotes = std::move(loaded->sorted);
    for (auto& list : _emotionNotes) list.clear();
    for (const auto& note : _allNotes)
      if (auto* list = emotionList(note->emotion())) list->push_back(note);
    _listsStale = false;
  } else {
    // What was written or deleted while the notes were read is newer than what was read.
    for (auto& [uuid, note] : loaded->live)
      if (!_deletedWhileLoading.contains(uuid)) _live.emplace(uuid, std::move(note));
    markChanged();
  }
  _deletedWhileLoading.clear();
  _rowidsKnown = false;
  _rowids.clear();
  notify();
}

void NotesProvider::requireOpen() const {
  if (!_db) throw StoreError(0, "the notes database is not open");
}

NotePtr NotesProvider::store(const Note& note) {
  auto it = _live.find(note.uuid);
  if (it == _live.end()) {
    auto live = std::make_shared<Note>(note);
    _live.emplace(live->uuid, live);
    learnRowid(live);
    if (!_listsStale) {
      _allNotes.insert(std::upper_bound(_allNotes.begin(), _allNotes.end(), live, newestFirst), live);
      ++_listOrder;
      if (auto* list = emotionList(live->emotion())) list->push_back(live);
    }
    return live;
  }
  NotePtr live = it->second;
  if (live->createdAt != note.createdAt) {
    _listsStale = true;
  } else if (!_listsStale && live->emotion() != note.emotion()) {
    // A save keeps the order; only a prediction or a correction moves the note between emotion lists.
    if (auto* from = emotionList(live->emotion())) std::erase(*from, live);
    if (auto* to = emotionList(note.emotion())) to->push_back(live);
  }
  *live = note;
  return live;
}

std::vector<NotePtr>* NotesProvider::emotionList(const std::optional<std::string>& label) const {
  if (!label) return nullptr;
  auto i = emotionIndex(*label);
  return i ? &_emotionNotes[*i] : nullptr;
}

NotePtr NotesProvider::addNote() {
  requireOpen();
  DateTime now = currentDateTime();
  Note note{randomString(), now, now, ""};
  writeNote(*_db, std::nullopt, note);
  NotePtr live = store(note);
  notify();
  return live;
}

NotePtr NotesProvider::updateNote(const Note& note, const std::optional<Dict>& result) {
  requireOpen();
  // What the row will hold after the write, worked out before touching anything.
  auto existing = _live.find(note.uuid);
  Note next = existing != _live.end() ? *existing->second : note;
  if (existing == _live.end()) {
    next.actualEmotionLabel.reset();
    next.actualSentimentLabel.reset();
  }
  next.updatedAt = currentDateTime();
  if (result) {
    next.emotionLabel = resultText(*result, "emotionLabel");
    next.emotionScore = resultNumber(*result, "emotionScore");
    next.sentimentLabel = resultText(*result, "sentimentLabel");
    next.sentimentScore = resultNumber(*result, "sentimentScore");
    next.predictionUpdatedAt = next.updatedAt;
  } else {
    next.text = note.text;
    // An empty title is no title: the row shows the date.
    next.title = note.title && !note.title->empty() ? note.title : std::nullopt;
  }
  writeNote(*_db, result ? note_table::Write::kPrediction : note_table::Write::kText, next);
  NotePtr live = store(next);
  notify();
  return live;
}

NotePtr NotesProvider::correctLabels(const std::string& uuid, const std::optional<std::string>& emotion,
                                     const std::optional<std::string>& sentiment) {
  requireOpen();
  if (emotion && !emotionIndex(*emotion)) throw std::runtime_error("\"" + *emotion + "\" is not an emotion");
  if (sentiment && std::ranges::find(kSentimentLabels, *sentiment) == std::end(kSentimentLabels))
    throw std::runtime_error("\"" + *sentiment + "\" is not a sentiment");
  auto existing = _live.find(uuid);
  if (existing == _live.end()) throw std::runtime_error("no note " + uuid + " to correct");
  Note next = *existing->second;
  next.actualEmotionLabel = emotion;
  next.actualSentimentLabel = sentiment;
  writeNote(*_db, note_table::Write::kCorrection, next);
  NotePtr live = store(next);
  notify();
  return live;
}

void NotesProvider::upsertFromDict(const Dict& row, const std::vector<std::string>& columns) {
  requireOpen();
  Note note = NoteJ::fromListRow(row, columns);
  writeNote(*_db, note_table::Write::kWhole, note);
  store(note);
  // Lists are rebuilt once when next read, not after every imported row.
  markChanged();
  notify();
}

std::optional<Note> NotesProvider::deleteNote(const std::string& uuid) {
  requireOpen();
  auto it = _live.find(uuid);
  if (it == _live.end()) return std::nullopt;
  _db->transaction([&] {
    sqlite3_stmt* s = _db->prepare("DELETE FROM Note WHERE uuid = ?1");
    sqlite3_bind_text(s, 1, uuid.data(), static_cast<int>(uuid.size()), SQLITE_STATIC);
    _db->run(s);
  });
  NotePtr live = it->second;
  if (_loading) _deletedWhileLoading.insert(uuid);
  _live.erase(it);
  _rowids.erase(live.get());
  if (!_listsStale) {
    std::erase(_allNotes, live);
    ++_listOrder;
    if (auto* list = emotionList(live->emotionLabel)) std::erase(*list, live);
  }
  Note removed = *live;
  notify();
  return removed;
}

NotePtr NotesProvider::restoreNote(const Note& note) {
  requireOpen();
  writeNote(*_db, note_table::Write::kWhole, note);
  NotePtr live = store(note);
  notify();
  return live;
}

NotePtr NotesProvider::find(const std::string& uuid) const {
  auto it = _live.find(uuid);
  return it == _live.end() ? nullptr : it->second;
}

void NotesProvider::markChanged() { _listsStale = true; }

const std::vector<NotePtr>& NotesProvider::allNotes() const {
  if (_listsStale) {
    _allNotes.clear();
    _allNotes.reserve(_live.size());
    for (const auto& [uuid, note] : _live) _allNotes.push_back(note);
    std::sort(_allNotes.begin(), _allNotes.end(), newestFirst);
    for (auto& list : _emotionNotes) list.clear();
    for (const auto& note : _allNotes)
      if (auto* list = emotionList(note->emotion())) list->push_back(note);
    _listsStale = false;
    ++_listOrder;
  }
  return _allNotes;
}

const std::vector<NotePtr>& NotesProvider::emotionNotes(std::string_view label) const {
  allNotes();
  static const std::vector<NotePtr> none;
  auto* list = emotionList(std::string(label));
  return list ? *list : none;
}

int NotesProvider::addListener(std::function<void()> listener) {
  _listeners.emplace_back(++_nextListener, std::move(listener));
  return _nextListener;
}

void NotesProvider::removeListener(int id) {
  std::erase_if(_listeners, [id](const auto& l) { return l.first == id; });
}

void NotesProvider::notify() {
  auto listeners = _listeners;  // a listener may remove itself
  for (auto& [id, listener] : listeners) listener();
}

}  // namespace penwick
