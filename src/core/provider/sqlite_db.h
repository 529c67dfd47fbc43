// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One SQLite connection as the stores use it: a private file in WAL mode,
// prepared statements kept for the connection's life, write transactions, and
// the log copied back into the database on a thread of its own.
#include <filesystem>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace penwick {

// A store operation that failed, with SQLite's primary result code (0 when the
// store is not open at all).
class StoreError : public std::runtime_error {
 public:
  StoreError(int code, const std::string& what) : std::runtime_error(what), _code(code) {}
  int code() const { return _code; }
  // The primary code a store reports for SQLite's (extended) result code.
  static int codeOf(int extended);
  // "the journal is locked by another program", "the disk is full", …
  std::string inWords() const;

 private:
  int _code;
};

// Whether a connection that never waits (a window's store) has `journal`
// open: a batch writer then keeps its transactions short.
bool windowShares(const std::filesystem::path& journal);

class SqliteDb {
 public:
  // 4 MiB of log before a copy back is asked for, 8 MiB before the writer
  // copies it back itself: the log stays a few MB however long an import runs.
  static constexpr int kCheckpointPages = 1024;
  static constexpr int kLogLimitBytes = 8 << 20;

  enum class LockPolicy {
    // The window: never waits for another program's write lock. A refused
    // write fails at once (it is retried later) and raises a flag that asks
    // batch writers to pause until the write has landed.
    kNeverWait,
    // Batch writers (penwick-cli import): wait for the lock, and pause before
    // each transaction while the flag is raised.
    kWaitAndYield,
  };

  enum class Access {
    kReadWrite,  // the store's own connection: creates the file, WAL, copies the log back
    kReadOnly,   // a reader beside it (loading, export) on a thread of its own
  };

  // Opens `path`, creating it readable by its owner only (read-write). Throws
  // StoreError "<path>: <reason>" and leaves nothing open when it fails. Every
  // connection to a journal is made here.
  explicit SqliteDb(const std::filesystem::path& path, Access access = Access::kReadWrite);
  ~SqliteDb();
  SqliteDb(const SqliteDb&) = delete;
  SqliteDb& operator=(const SqliteDb&) = delete;

  sqlite3* handle() const { return _db; }
  const std::filesystem::path& path() const { return _path; }
  // The connection's last error as text.
  std::string error() const;

  // kNeverWait marks the journal as shared with a window (windowShares) for
  // as long as the connection keeps that policy.
  void setLockPolicy(LockPolicy policy);

  // Each throws StoreError with SQLite's code and message.
  void exec(const char* sql);
  // Prepared on first use and kept; the statement is reset before it is returned.
  sqlite3_stmt* prepare(std::string_view sql);
  // Steps a statement that returns no rows, then resets it.
  void run(sqlite3_stmt* stmt);
  // Steps a statement that returns one integer (an INSERT … RETURNING rowid),
  // runs it to its end and resets it.
  std::int64_t runForInteger(sqlite3_stmt* stmt);
  // One write transaction; rolled back when `body` throws.
  template <typename F>
  void transaction(F&& body) {
    begin();
    try {
      body();
      commit();
    } catch (...) {
      rollback();
      throw;
    }
  }

 private:
  void begin();
  void commit();
  void rollback();
  void close();
  [[noreturn]] void fail() const;
  void raiseWaitFlag();
  void lowerWaitFlag();
  void yieldToWaitingWriter();

  class Checkpointer;
  std::filesystem::path _path;
  sqlite3* _db = nullptr;
  std::unique_ptr<Checkpointer> _checkpointer;
  std::map<std::string, sqlite3_stmt*, std::less<>> _statements;
  LockPolicy _policy = LockPolicy::kNeverWait;
  // The flag file, open while this connection raises the flag or watches it.
  int _flagFd = -1;
  // Holds a read lock while the policy is kNeverWait (see windowShares).
  int _sharedFd = -1;
  bool _flagRaised = false;
};

}  // namespace penwick
