// SPDX-License-Identifier: GPL-3.0-or-later
#include "provider/sqlite_db.h"

#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "crypto/crypt_vfs.h"
#include "provider/journal_passphrase.h"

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

int StoreError::codeOf(int extended) {
  // A page that fails its authentication (or checksum) is damage, not a disk fault.
  return extended == SQLITE_IOERR_DATA ? SQLITE_CORRUPT : extended & 0xFF;
}

std::string StoreError::inWords() const {
  switch (_code) {
    case 0:
      return "the journal is not open";
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return "the journal is locked by another program";
    case SQLITE_FULL:
      return "the disk is full";
    case SQLITE_READONLY:
    case SQLITE_PERM:
      return "the journal cannot be written to";
    case SQLITE_AUTH:
      return "the journal is locked with a passphrase";
    case SQLITE_CANTOPEN:
      return "the journal file cannot be opened";
    case SQLITE_IOERR:
      return "the disk reported an error";
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return "the journal file is damaged";
    case SQLITE_FORMAT:
      return "the journal was written by another version of Penwick";
    default:
      return "the journal refused the change";
  }
}

namespace {
// The SQLite code that stands for a failed system call.
int codeOfErrno(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
      return SQLITE_FULL;
    case EROFS:
      return SQLITE_READONLY;
    case EACCES:
    case EPERM:
      return SQLITE_PERM;
    default:
      return SQLITE_CANTOPEN;
  }
}
}  // namespace

SqliteDb::SqliteDb(const std::filesystem::path& path, Access access) : _path(path) {
  // Every connection goes through the encryption layer; a locked journal
  // opens only once its key is known.
  crypto::installVfs();
  const bool readOnly = access == Access::kReadOnly;
  if (!readOnly) {
    // Create the file ourselves so that it is private from the first byte;
    // SQLite gives its journal files the same mode.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) throw StoreError(codeOfErrno(errno), path.string() + ": " + std::strerror(errno));
    ::close(fd);
  }

  // One thread uses the connection, so SQLite need not lock it at every step
  // (a search steps through up to one row per note).
  int rc = sqlite3_open_v2(path.c_str(), &_db,
                           (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOFOLLOW |
                               SQLITE_OPEN_NOMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) {
    std::string msg = _db ? sqlite3_errmsg(_db) : sqlite3_errstr(rc);
    const int code = StoreError::codeOf(_db ? sqlite3_extended_errcode(_db) : rc);
    close();
    // SQLITE_AUTH comes from the encryption layer: the journal's key is not known.
    throw StoreError(code, path.string() + ": " + (code == SQLITE_AUTH ? StoreError(code, "").inWords() : msg));
  }
  sqlite3_extended_result_codes(_db, 1);
  if (readOnly) {
    sqlite3_busy_timeout(_db, 250);
    return;
  }
  try {
    // Opening may briefly wait for another program's recovery of the log;
    // writes afterwards follow the lock policy.
    sqlite3_busy_timeout(_db, 250);
    exec("PRAGMA journal_mode=WAL");
    // A commit survives the process being killed; only a power loss may take the last ones.
    exec("PRAGMA synchronous=NORMAL");
    // Copying the log back into the database waits for the disk; a thread of its
    // own does it, so no commit on the window's thread ever pays for it.
    exec("PRAGMA wal_autocheckpoint=0");
    exec(("PRAGMA journal_size_limit=" + std::to_string(kLogLimitBytes)).c_str());
    // The log is ours now, so no lock or removal of a passphrase is under way:
    // what one that was killed left behind goes.
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(rekeyPath(path).string() + suffix, ec);
    _checkpointer = std::make_unique<Checkpointer>(path);
    sqlite3_wal_hook(
        _db,
        [](void* self, sqlite3* db, const char* name, int pages) {
          auto* me = static_cast<SqliteDb*>(self);
          // A writer that never pauses (a long import) outruns the passive
          // copies; then it restarts the log itself so the file stays small.
          if (pages >= 2 * kCheckpointPages) {
            // A copy the thread is making holds the checkpoint lock (and no
            // busy handler is asked about that lock): wait for it, which then
            // leaves little to copy. Another program in the way is not waited
            // for; the next commit tries again.
            for (int waited = 0; waited < 2000; waited += 2) {
              int log = 0;
              int rc = sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_RESTART, &log, nullptr);
              if (rc != SQLITE_BUSY || log >= 0) break;
              ::usleep(2000);
            }
          } else if (pages >= kCheckpointPages) {
            me->_checkpointer->request();
          }
          return SQLITE_OK;
        },
        this);
  } catch (const StoreError& e) {
    close();
    throw StoreError(e.code(), path.string() + ": " + e.what());
  } catch (const std::exception& e) {
    close();
    throw std::runtime_error(path.string() + ": " + e.what());
  }
}

namespace {
std::string sharedPath(const std::filesystem::path& db) { return db.string() + "-window-shares"; }

// An open-file-description lock on the whole file: held per open file, let go
// when it closes or the process ends, and testable without taking it.
bool ofdLock(int fd, short type, int command) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  if (::fcntl(fd, command, &lock) != 0) return false;
  return command != F_OFD_GETLK || lock.l_type != F_UNLCK;
}
}  // namespace

bool windowShares(const std::filesystem::path& journal) {
  const int fd = ::open(sharedPath(journal).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;  // no window has ever opened it
  const bool held = ofdLock(fd, F_WRLCK, F_OFD_GETLK);
  ::close(fd);
  return held;
}

void SqliteDb::setLockPolicy(LockPolicy policy) {
  _policy = policy;
  if (_db) sqlite3_busy_timeout(_db, policy == LockPolicy::kNeverWait ? 0 : 10000);
  if (policy == LockPolicy::kNeverWait && _sharedFd < 0 && _db) {
    _sharedFd = ::open(sharedPath(_path).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // Without the mark a batch writer only makes longer transactions: not worth failing for.
    if (_sharedFd >= 0 && !ofdLock(_sharedFd, F_RDLCK, F_OFD_SETLK)) {
      ::close(_sharedFd);
      _sharedFd = -1;
    }
  } else if (policy != LockPolicy::kNeverWait && _sharedFd >= 0) {
    ::close(_sharedFd);
    _sharedFd = -1;
  }
}

[[noreturn]] void SqliteDb::fail() const {
  throw StoreError(StoreError::codeOf(sqlite3_extended_errcode(_db)), sqlite3_errmsg(_db));
}

namespace {
std::string flagPath(const std::filesystem::path& db) { return db.string() + "-writer-waiting"; }
}  // namespace

void SqliteDb::raiseWaitFlag() {
  // A shared lock on the flag file, held until the write lands.
  if (_flagRaised) return;
  if (_flagFd < 0) _flagFd = ::open(flagPath(_path).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (_flagFd >= 0 && ::flock(_flagFd, LOCK_SH | LOCK_NB) == 0) _flagRaised = true;
}

void SqliteDb::lowerWaitFlag() {
  if (!_flagRaised) return;
  ::flock(_flagFd, LOCK_UN);
  _flagRaised = false;
}

void SqliteDb::yieldToWaitingWriter() {
  if (_flagFd < 0) _flagFd = ::open(flagPath(_path).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (_flagFd < 0) return;  // no window has ever waited
  // While someone holds the flag, the exclusive lock is refused: pause until
  // its write has landed (so it waits behind one batch at most, also on a busy
  // machine), but never longer than a second, so a waiter that has gone quiet
  // cannot stall the import.
  for (int waited = 0; waited < 1000; waited += 2) {
    if (::flock(_flagFd, LOCK_EX | LOCK_NB) == 0) {
      ::flock(_flagFd, LOCK_UN);
      return;
    }
    ::usleep(2000);
  }
}

SqliteDb::~SqliteDb() { close(); }

void SqliteDb::close() {
  if (_flagFd >= 0) ::close(_flagFd);
  _flagFd = -1;
  if (_sharedFd >= 0) ::close(_sharedFd);
  _sharedFd = -1;
  _flagRaised = false;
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
    throw StoreError(StoreError::codeOf(sqlite3_extended_errcode(_db)), msg);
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
    fail();
  _statements.emplace(sql, stmt);
  return stmt;
}

void SqliteDb::run(sqlite3_stmt* stmt) {
  int rc = sqlite3_step(stmt);
  if (rc != SQLITE_DONE) {
    StoreError error(StoreError::codeOf(rc), sqlite3_errmsg(_db));
    sqlite3_reset(stmt);
    throw error;
  }
  sqlite3_reset(stmt);
}

std::int64_t SqliteDb::runForInteger(sqlite3_stmt* stmt) {
  int rc = sqlite3_step(stmt);
  std::int64_t value = 0;
  if (rc == SQLITE_ROW) {
    value = sqlite3_column_int64(stmt, 0);
    rc = sqlite3_step(stmt);
  }
  if (rc != SQLITE_DONE) {
    StoreError error(StoreError::codeOf(rc), sqlite3_errmsg(_db));
    sqlite3_reset(stmt);
    throw error;
  }
  sqlite3_reset(stmt);
  return value;
}

void SqliteDb::begin() {
  if (_policy == LockPolicy::kWaitAndYield) yieldToWaitingWriter();
  if (sqlite3_exec(_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
    if ((sqlite3_extended_errcode(_db) & 0xFF) == SQLITE_BUSY && _policy == LockPolicy::kNeverWait) raiseWaitFlag();
    fail();
  }
}

void SqliteDb::commit() {
  if (sqlite3_exec(_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) fail();
  lowerWaitFlag();
}

void SqliteDb::rollback() {
  sqlite3_exec(_db, "ROLLBACK", nullptr, nullptr, nullptr);
  lowerWaitFlag();
}

}  // namespace penwick
