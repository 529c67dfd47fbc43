#include "provider/sqlite_db.h"

#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace penwick {

// Runs passive checkpoints on its own connection when asked; they never block
// the writer.
class SqliteDb::Checkpointer {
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

SqliteDb::SqliteDb(const std::filesystem::path& path) : _path(path) {
  // Create the file ourselves so that it is private from the first byte;
  // SQLite gives its journal files the same mode.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error(path.string() + ": " + std::strerror(errno));
  ::close(fd);

  // One thread uses the connection, so SQLite need not lock it at every step
  // (a search steps through up to one row per note).
  int rc = sqlite3_open_v2(path.c_str(), &_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) {
    std::string msg = _db ? sqlite3_errmsg(_db) : sqlite3_errstr(rc);
    close();
    throw std::runtime_error(path.string() + ": " + msg);
  }
  try {
    sqlite3_busy_timeout(_db, 250);
    exec("PRAGMA journal_mode=WAL");
    // A commit survives the process being killed; only a power loss may take the last ones.
    exec("PRAGMA synchronous=NORMAL");
    // Copying the log back into the database waits for the disk; a thread of its
    // own does it, so no commit on the window's thread ever pays for it.
    exec("PRAGMA wal_autocheckpoint=0");
    exec("PRAGMA journal_size_limit=67108864");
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
  } catch (const std::exception& e) {
    close();
    throw std::runtime_error(path.string() + ": " + e.what());
  }
}

SqliteDb::~SqliteDb() { close(); }

void SqliteDb::close() {
  _checkpointer.reset();
  for (auto& [sql, stmt] : _statements) sqlite3_finalize(stmt);
  _statements.clear();
  if (_db) sqlite3_close(_db);
  _db = nullptr;
}

std::string SqliteDb::error() const { return sqlite3_errmsg(_db); }

void SqliteDb::exec(const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(_db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = err ? err : sqlite3_errmsg(_db);
    sqlite3_free(err);
    throw std::runtime_error(msg);
  }
}

sqlite3_stmt* SqliteDb::prepare(std::string_view sql) {
  auto it = _statements.find(sql);
  if (it != _statements.end()) {
    sqlite3_reset(it->second);
    sqlite3_clear_bindings(it->second);
    return it->second;
  }
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v3(_db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) !=
      SQLITE_OK)
    throw std::runtime_error(sqlite3_errmsg(_db));
  _statements.emplace(sql, stmt);
  return stmt;
}

void SqliteDb::run(sqlite3_stmt* stmt) {
  int rc = sqlite3_step(stmt);
  sqlite3_reset(stmt);
  if (rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(_db));
}

void SqliteDb::begin() {
  if (sqlite3_exec(_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
    throw std::runtime_error(sqlite3_errmsg(_db));
}

void SqliteDb::commit() {
  if (sqlite3_exec(_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(_db));
}

void SqliteDb::rollback() { sqlite3_exec(_db, "ROLLBACK", nullptr, nullptr, nullptr); }

}  // namespace penwick
