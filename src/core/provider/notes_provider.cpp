#include "provider/notes_provider.h"

#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "models/note_j.h"
#include "provider/note_search.h"
#include "utils/helpers.h"

namespace penwick {

namespace {

constexpr const char* kColumns =
    "uuid, createdAt, updatedAt, text, title, sentimentLabel, sentimentScore, emotionLabel, emotionScore, "
    "actualSentimentLabel, actualEmotionLabel, predictionUpdatedAt";
constexpr const char* kColumnNames[] = {"uuid",           "createdAt",          "updatedAt",          "text",
                                        "title",          "sentimentLabel",     "sentimentScore",     "emotionLabel",
                                        "emotionScore",   "actualSentimentLabel", "actualEmotionLabel", "predictionUpdatedAt"};

constexpr const char* kCreate =
    "CREATE TABLE IF NOT EXISTS Note ("
    " uuid TEXT PRIMARY KEY NOT NULL, createdAt INTEGER NOT NULL, updatedAt INTEGER NOT NULL, text TEXT NOT NULL,"
    " title TEXT, sentimentLabel TEXT, sentimentScore REAL, emotionLabel TEXT, emotionScore REAL,"
    " actualSentimentLabel TEXT, actualEmotionLabel TEXT, predictionUpdatedAt INTEGER)";

constexpr const char* kInsert =
    "INSERT INTO Note (uuid, createdAt, updatedAt, text, title, sentimentLabel, sentimentScore, emotionLabel,"
    " emotionScore, actualSentimentLabel, actualEmotionLabel, predictionUpdatedAt)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)";

// Only the fields a write owns reach a stored note, so a text save and a
// prediction for the same note never undo each other.
constexpr const char* kSaveText =
    "INSERT INTO Note (uuid, createdAt, updatedAt, text, title, sentimentLabel, sentimentScore, emotionLabel,"
    " emotionScore, actualSentimentLabel, actualEmotionLabel, predictionUpdatedAt)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)"
    " ON CONFLICT(uuid) DO UPDATE SET text = excluded.text, updatedAt = excluded.updatedAt";

constexpr const char* kSavePrediction =
    "INSERT INTO Note (uuid, createdAt, updatedAt, text, title, sentimentLabel, sentimentScore, emotionLabel,"
    " emotionScore, actualSentimentLabel, actualEmotionLabel, predictionUpdatedAt)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)"
    " ON CONFLICT(uuid) DO UPDATE SET updatedAt = excluded.updatedAt, sentimentLabel = excluded.sentimentLabel,"
    " sentimentScore = excluded.sentimentScore, emotionLabel = excluded.emotionLabel,"
    " emotionScore = excluded.emotionScore, predictionUpdatedAt = excluded.predictionUpdatedAt";

constexpr const char* kUpsertAll =
    "INSERT INTO Note (uuid, createdAt, updatedAt, text, title, sentimentLabel, sentimentScore, emotionLabel,"
    " emotionScore, actualSentimentLabel, actualEmotionLabel, predictionUpdatedAt)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)"
    " ON CONFLICT(uuid) DO UPDATE SET createdAt = excluded.createdAt, updatedAt = excluded.updatedAt,"
    " text = excluded.text, title = excluded.title, sentimentLabel = excluded.sentimentLabel,"
    " sentimentScore = excluded.sentimentScore, emotionLabel = excluded.emotionLabel,"
    " emotionScore = excluded.emotionScore, actualSentimentLabel = excluded.actualSentimentLabel,"
    " actualEmotionLabel = excluded.actualEmotionLabel, predictionUpdatedAt = excluded.predictionUpdatedAt";

std::int64_t micros(DateTime t) { return t.time_since_epoch().count(); }
DateTime fromMicros(std::int64_t v) { return DateTime{std::chrono::microseconds{v}}; }

void bindText(sqlite3_stmt* s, int i, const std::optional<std::string>& v) {
  if (v)
    sqlite3_bind_text(s, i, v->data(), static_cast<int>(v->size()), SQLITE_STATIC);
  else
    sqlite3_bind_null(s, i);
}
void bindReal(sqlite3_stmt* s, int i, const std::optional<double>& v) {
  if (v)
    sqlite3_bind_double(s, i, *v);
  else
    sqlite3_bind_null(s, i);
}
void bindTime(sqlite3_stmt* s, int i, const std::optional<DateTime>& v) {
  if (v)
    sqlite3_bind_int64(s, i, micros(*v));
  else
    sqlite3_bind_null(s, i);
}

std::optional<std::string> columnText(sqlite3_stmt* s, int i) {
  if (sqlite3_column_type(s, i) == SQLITE_NULL) return std::nullopt;
  auto p = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
  return std::string(p, static_cast<size_t>(sqlite3_column_bytes(s, i)));
}
std::optional<double> columnReal(sqlite3_stmt* s, int i) {
  if (sqlite3_column_type(s, i) == SQLITE_NULL) return std::nullopt;
  return sqlite3_column_double(s, i);
}
std::optional<DateTime> columnTime(sqlite3_stmt* s, int i) {
  if (sqlite3_column_type(s, i) == SQLITE_NULL) return std::nullopt;
  return fromMicros(sqlite3_column_int64(s, i));
}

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

NotesProvider::NotesProvider(Scheduler schedule) {
  std::weak_ptr<bool> alive = _alive;
  schedule([this, alive] {
    if (alive.expired()) return;
    try {
      init();
    } catch (const std::exception& e) {
      _openError = e.what();
      std::fprintf(stderr, "cannot open the notes database: %s\n", e.what());
    }
  });
}

// Runs passive checkpoints on its own connection when asked; they never block
// the writer.
class NotesProvider::Checkpointer {
 public:
  explicit Checkpointer(std::filesystem::path path) : _path(std::move(path)), _thread([this] { run(); }) {}
  ~Checkpointer() {
    {
      std::lock_guard lock(_mutex);
      _stop = true;
    }
    _wake.notify_one();
    _thread.join();
  }
  void request() {
    {
      std::lock_guard lock(_mutex);
      _pending = true;
    }
    _wake.notify_one();
  }

 private:
  void run() {
    sqlite3* db = nullptr;
    for (;;) {
      {
        std::unique_lock lock(_mutex);
        _wake.wait(lock, [this] { return _pending || _stop; });
        if (_stop) break;
        _pending = false;
      }
      if (!db && sqlite3_open_v2(_path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        db = nullptr;
        continue;
      }
      sqlite3_busy_timeout(db, 100);
      // A connection that has read nothing does not know the log yet, and its
      // checkpoint would quietly do nothing.
      sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
      sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    }
    if (db) sqlite3_close(db);
  }

  std::filesystem::path _path;
  std::mutex _mutex;
  std::condition_variable _wake;
  bool _pending = false;
  bool _stop = false;
  std::thread _thread;
};

NotesProvider::~NotesProvider() {
  _checkpointer.reset();
  for (auto& [sql, stmt] : _statements) sqlite3_finalize(stmt);
  if (_db) sqlite3_close(_db);
}

std::filesystem::path NotesProvider::databasePath() const { return dataDir() / "default.sqlite"; }

void NotesProvider::init() {
  auto dir = getAppSupportDir();
  auto path = dir / "default.sqlite";
  // Create the file ourselves so that it is private from the first byte;
  // SQLite gives its journal files the same mode.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error(path.string() + ": " + std::strerror(errno));
  ::close(fd);

  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
  if (rc != SQLITE_OK) {
    std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close(db);
    throw std::runtime_error(path.string() + ": " + msg);
  }
  _db = db;
  try {
    sqlite3_busy_timeout(_db, 250);
    exec("PRAGMA journal_mode=WAL");
    // A commit survives the process being killed; only a power loss may take the last ones.
    exec("PRAGMA synchronous=NORMAL");
    // Copying the log back into the database waits for the disk; a thread of its
    // own does it, so no commit on the window's thread ever pays for it.
    exec("PRAGMA wal_autocheckpoint=0");
    exec("PRAGMA journal_size_limit=67108864");
    // A search as the user types reads the index again at every key; its pages
    // stay in memory instead of being read from the file each time.
    exec("PRAGMA cache_size=-65536");
    _checkpointer = std::make_unique<Checkpointer>(path);
    sqlite3_wal_hook(
        _db,
        [](void* checkpointer, sqlite3* db, const char* name, int pages) {
          // A writer that never pauses (a long import) can outrun the passive
          // copies; then it restarts the log itself so the file stays bounded.
          if (pages >= 4 * kCheckpointPages)
            sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_RESTART, nullptr, nullptr);
          else if (pages >= kCheckpointPages)
            static_cast<Checkpointer*>(checkpointer)->request();
          return SQLITE_OK;
        },
        _checkpointer.get());
    int version = -1;
    {
      sqlite3_stmt* s = prepare("PRAGMA user_version");
      if (sqlite3_step(s) == SQLITE_ROW) version = sqlite3_column_int(s, 0);
      sqlite3_reset(s);
    }
    if (version != 0 && version != note_search::kSchemaVersion)
      throw std::runtime_error("unknown schema version " + std::to_string(version));
    exec("BEGIN IMMEDIATE");
    try {
      exec(kCreate);
      // A journal without the search index gets it once, built from its notes.
      if (version == 0) {
        note_search::createIndex(_db);
        exec(("PRAGMA user_version=" + std::to_string(note_search::kSchemaVersion)).c_str());
      }
      exec("COMMIT");
    } catch (...) {
      sqlite3_exec(_db, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
    {
      sqlite3_stmt* s = prepare("SELECT name FROM pragma_table_info('Note') ORDER BY cid");
      size_t i = 0;
      bool ok = true;
      while (sqlite3_step(s) == SQLITE_ROW) {
        auto name = columnText(s, 0);
        ok = ok && i < std::size(kColumnNames) && name == kColumnNames[i];
        ++i;
      }
      sqlite3_reset(s);
      if (!ok || i != std::size(kColumnNames)) throw std::runtime_error("the table Note has an unknown layout");
    }
    std::string select = std::string("SELECT ") + kColumns + " FROM Note";  // sorted in memory
    sqlite3_stmt* s = prepare(select.c_str());
    std::unordered_map<std::string, NotePtr> live;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
      auto n = std::make_shared<Note>();
      n->uuid = *columnText(s, 0);
      n->createdAt = fromMicros(sqlite3_column_int64(s, 1));
      n->updatedAt = fromMicros(sqlite3_column_int64(s, 2));
      n->text = columnText(s, 3).value_or("");
      n->title = columnText(s, 4);
      n->sentimentLabel = columnText(s, 5);
      n->sentimentScore = columnReal(s, 6);
      n->emotionLabel = columnText(s, 7);
      n->emotionScore = columnReal(s, 8);
      n->actualSentimentLabel = columnText(s, 9);
      n->actualEmotionLabel = columnText(s, 10);
      n->predictionUpdatedAt = columnTime(s, 11);
      live.emplace(n->uuid, std::move(n));
    }
    sqlite3_reset(s);
    if (rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(_db));
    _live = std::move(live);
  } catch (const std::exception& e) {
    _checkpointer.reset();
    for (auto& [sql, stmt] : _statements) sqlite3_finalize(stmt);
    _statements.clear();
    sqlite3_close(_db);
    _db = nullptr;
    throw std::runtime_error(path.string() + ": " + e.what());
  }
  markChanged();
  notify();
}

void NotesProvider::exec(const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(_db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = err ? err : sqlite3_errmsg(_db);
    sqlite3_free(err);
    throw std::runtime_error(msg);
  }
}

sqlite3_stmt* NotesProvider::prepare(const char* sql) {
  auto it = _statements.find(std::string_view(sql));
  if (it != _statements.end()) return it->second;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v3(_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
    throw std::runtime_error(sqlite3_errmsg(_db));
  _statements.emplace(sql, stmt);
  return stmt;
}

void NotesProvider::requireOpen() const {
  if (!_db) throw std::runtime_error("the notes database is not open");
}

void NotesProvider::writeAll(sqlite3_stmt* s, const Note& n) {
  sqlite3_reset(s);
  sqlite3_clear_bindings(s);
  sqlite3_bind_text(s, 1, n.uuid.data(), static_cast<int>(n.uuid.size()), SQLITE_STATIC);
  sqlite3_bind_int64(s, 2, micros(n.createdAt));
  sqlite3_bind_int64(s, 3, micros(n.updatedAt));
  sqlite3_bind_text(s, 4, n.text.data(), static_cast<int>(n.text.size()), SQLITE_STATIC);
  bindText(s, 5, n.title);
  bindText(s, 6, n.sentimentLabel);
  bindReal(s, 7, n.sentimentScore);
  bindText(s, 8, n.emotionLabel);
  bindReal(s, 9, n.emotionScore);
  bindText(s, 10, n.actualSentimentLabel);
  bindText(s, 11, n.actualEmotionLabel);
  bindTime(s, 12, n.predictionUpdatedAt);
  int rc = sqlite3_step(s);
  sqlite3_reset(s);
  if (rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(_db));
}

namespace {
// One write transaction; rolled back when `body` throws.
template <typename F>
void transaction(sqlite3* db, F&& body) {
  if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
    throw std::runtime_error(sqlite3_errmsg(db));
  try {
    body();
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(db));
  } catch (...) {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}
}  // namespace

NotePtr NotesProvider::store(const Note& note) {
  auto it = _live.find(note.uuid);
  if (it == _live.end()) {
    auto live = std::make_shared<Note>(note);
    _live.emplace(live->uuid, live);
    learnRowid(live);
    if (!_listsStale) {
      _allNotes.insert(std::upper_bound(_allNotes.begin(), _allNotes.end(), live, newestFirst), live);
      if (auto* list = emotionList(live->emotionLabel)) list->push_back(live);
    }
    return live;
  }
  NotePtr live = it->second;
  if (live->createdAt != note.createdAt) {
    _listsStale = true;
  } else if (!_listsStale && live->emotionLabel != note.emotionLabel) {
    // A save keeps the order; only a new prediction moves the note between emotion lists.
    if (auto* from = emotionList(live->emotionLabel)) std::erase(*from, live);
    if (auto* to = emotionList(note.emotionLabel)) to->push_back(live);
  }
  *live = note;
  return live;
}

std::vector<NotePtr>* NotesProvider::emotionList(const std::optional<std::string>& label) const {
  if (!label) return nullptr;
  for (size_t i = 0; i < std::size(kEmotionLabels); ++i)
    if (*label == kEmotionLabels[i]) return &_emotionNotes[i];
  return nullptr;
}

NotePtr NotesProvider::addNote() {
  requireOpen();
  DateTime now = currentDateTime();
  Note note{randomString(), now, now, ""};
  transaction(_db, [&] { writeAll(prepare(kInsert), note); });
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
  }
  transaction(_db, [&] { writeAll(prepare(result ? kSavePrediction : kSaveText), next); });
  NotePtr live = store(next);
  notify();
  return live;
}

void NotesProvider::upsertFromDict(const Dict& row, const std::vector<std::string>& columns) {
  requireOpen();
  Note note = NoteJ::fromListRow(row, columns);
  transaction(_db, [&] { writeAll(prepare(kUpsertAll), note); });
  store(note);
  // Lists are rebuilt once when next read, not after every imported row.
  markChanged();
  notify();
}

std::optional<Note> NotesProvider::deleteNote(const std::string& uuid) {
  requireOpen();
  auto it = _live.find(uuid);
  if (it == _live.end()) return std::nullopt;
  transaction(_db, [&] {
    sqlite3_stmt* s = prepare("DELETE FROM Note WHERE uuid = ?1");
    sqlite3_reset(s);
    sqlite3_bind_text(s, 1, uuid.data(), static_cast<int>(uuid.size()), SQLITE_STATIC);
    int rc = sqlite3_step(s);
    sqlite3_reset(s);
    if (rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(_db));
  });
  NotePtr live = it->second;
  _live.erase(it);
  _rowids.erase(live.get());
  if (!_listsStale) {
    std::erase(_allNotes, live);
    if (auto* list = emotionList(live->emotionLabel)) std::erase(*list, live);
  }
  Note removed = *live;
  notify();
  return removed;
}

NotePtr NotesProvider::restoreNote(const Note& note) {
  requireOpen();
  transaction(_db, [&] { writeAll(prepare(kUpsertAll), note); });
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
    for (size_t i = 0; i < std::size(kEmotionLabels); ++i) {
      _emotionNotes[i].clear();
      for (const auto& note : _allNotes)
        if (note->emotionLabel == kEmotionLabels[i]) _emotionNotes[i].push_back(note);
    }
    _listsStale = false;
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
