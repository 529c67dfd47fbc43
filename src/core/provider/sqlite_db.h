#pragma once
// One SQLite connection as the stores use it: a private file in WAL mode,
// prepared statements kept for the connection's life, write transactions, and
// the log copied back into the database on a thread of its own.
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace penwick {

class SqliteDb {
 public:
  // 64 MiB of log before it is copied back: a long import syncs the disk rarely.
  static constexpr int kCheckpointPages = 16384;

  // Opens `path`, creating it readable by its owner only. Throws
  // std::runtime_error "<path>: <reason>" and leaves nothing open when it fails.
  explicit SqliteDb(const std::filesystem::path& path);
  ~SqliteDb();
  SqliteDb(const SqliteDb&) = delete;
  SqliteDb& operator=(const SqliteDb&) = delete;

  sqlite3* handle() const { return _db; }
  const std::filesystem::path& path() const { return _path; }
  // The connection's last error as text.
  std::string error() const;

  // Each throws std::runtime_error with SQLite's message.
  void exec(const char* sql);
  // Prepared on first use and kept; the statement is reset before it is returned.
  sqlite3_stmt* prepare(std::string_view sql);
  // Steps a statement that returns no rows, then resets it.
  void run(sqlite3_stmt* stmt);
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

  class Checkpointer;
  std::filesystem::path _path;
  sqlite3* _db = nullptr;
  std::unique_ptr<Checkpointer> _checkpointer;
  std::map<std::string, sqlite3_stmt*, std::less<>> _statements;
};

}  // namespace penwick
