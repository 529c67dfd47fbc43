// SPDX-License-Identifier: GPL-3.0-or-later
#include "provider/journal_backup.h"

#include <sodium.h>
#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <regex>
#include <stdexcept>
#include <vector>

#include "base/partial_file.h"
#include "crypto/crypt_vfs.h"
#include "crypto/journal_envelope.h"

namespace fs = std::filesystem;

namespace penwick {

namespace {

struct Connection {
  sqlite3* db = nullptr;
  ~Connection() { sqlite3_close(db); }
};

[[noreturn]] void fail(const fs::path& file, const std::string& why) {
  throw std::runtime_error(file.string() + ": " + why);
}

void open(Connection& c, const fs::path& path, int flags) {
  int rc = sqlite3_open_v2(path.c_str(), &c.db, flags | SQLITE_OPEN_NOFOLLOW, nullptr);
  if (rc == SQLITE_AUTH) fail(path, "the journal is locked with a passphrase");
  if (rc != SQLITE_OK) fail(path, c.db ? sqlite3_errmsg(c.db) : sqlite3_errstr(rc));
  sqlite3_busy_timeout(c.db, 5000);
}

void exec(Connection& c, const char* sql, const fs::path& path) {
  if (sqlite3_exec(c.db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail(path, sqlite3_errmsg(c.db));
}

void copyInto(const fs::path& source, const fs::path& temp) {
  Connection from, to;
  // Read and write, never create: a missing journal is an error, not a new empty one.
  open(from, source, SQLITE_OPEN_READWRITE);
  open(to, temp, SQLITE_OPEN_READWRITE);
  sqlite3_backup* backup = sqlite3_backup_init(to.db, "main", from.db, "main");
  if (!backup) fail(temp, sqlite3_errmsg(to.db));
  // All pages in one step: one read transaction, so writes by the running
  // program neither tear the copy nor make it start over.
  int rc = sqlite3_backup_step(backup, -1);
  sqlite3_backup_finish(backup);
  if (rc != SQLITE_DONE) fail(source, rc == SQLITE_NOTADB ? "not a journal database" : sqlite3_errstr(rc));

  // The source's write-ahead log mode came along with its pages; a backup is one file.
  exec(to, "PRAGMA journal_mode=DELETE", temp);
  sqlite3_stmt* check = nullptr;
  if (sqlite3_prepare_v2(to.db, "PRAGMA integrity_check", -1, &check, nullptr) != SQLITE_OK)
    fail(temp, sqlite3_errmsg(to.db));
  std::string verdict;
  if (sqlite3_step(check) == SQLITE_ROW) verdict = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
  sqlite3_finalize(check);
  if (verdict != "ok") fail(source, "the copy fails its integrity check");
}

}  // namespace

void backupDatabase(const fs::path& source, const fs::path& target) {
  crypto::installVfs();
  // A locked journal's copy is sealed with the same key and opens with the same
  // passphrase; it gets an id of its own, so its pages cannot be swapped with the journal's.
  std::optional<crypto::Envelope> envelope;
  try {
    envelope = crypto::readEnvelope(source);
  } catch (const std::exception& e) {
    fail(source, e.what());
  }
  if (envelope) randombytes_buf(envelope->fileId.data(), envelope->fileId.size());
  // SQLite needs a file it can write anywhere in: no pipes, no devices.
  PartialFile temp(resolveWriteTarget(target, false).path);
  if (envelope) crypto::writeEnvelope(temp.fd(), *envelope);
  copyInto(source, temp.path());
  temp.commit();
}

fs::path backupDir(const fs::path& dataFolder) { return dataFolder / "backups"; }

std::chrono::year_month_day localToday() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return std::chrono::year_month_day{std::chrono::year{tm.tm_year + 1900},
                                     std::chrono::month{static_cast<unsigned>(tm.tm_mon + 1)},
                                     std::chrono::day{static_cast<unsigned>(tm.tm_mday)}};
}

std::optional<fs::path> dailyBackup(const fs::path& database, const fs::path& folder,
                                    std::chrono::year_month_day today, int keep) {
  std::error_code ec;
  if (!fs::exists(database, ec)) return std::nullopt;
  if (fs::create_directories(folder, ec)) ::chmod(folder.c_str(), 0700);
  if (ec) fail(folder, ec.message());

  char name[64];
  std::snprintf(name, sizeof name, "default-%04d-%02u-%02u.sqlite", static_cast<int>(today.year()),
                static_cast<unsigned>(today.month()), static_cast<unsigned>(today.day()));
  const fs::path target = folder / name;
  std::optional<fs::path> made;
  if (!fs::exists(target, ec)) {
    backupDatabase(database, target);
    made = target;
  }

  // Only our own dated files are counted and removed. Today's is always kept;
  // the others go by age, oldest first. A file dated after today was made
  // while the clock ran ahead: how old it really is cannot be known, so it
  // goes before any file of a day that has passed.
  static const std::regex dated(R"(default-(\d{4})-(\d{2})-(\d{2})\.sqlite)");
  struct Dated {
    fs::path path;
    std::chrono::year_month_day day;
  };
  std::vector<Dated> backups;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    std::smatch m;
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file() || !std::regex_match(name, m, dated)) continue;
    backups.push_back({entry.path(), std::chrono::year{std::stoi(m[1])} / std::stoi(m[2]) / std::stoi(m[3])});
  }
  auto rank = [today](const Dated& b) { return b.day == today ? 0 : b.day < today ? 1 : 2; };
  std::sort(backups.begin(), backups.end(), [&](const Dated& a, const Dated& b) {
    if (rank(a) != rank(b)) return rank(a) < rank(b);
    return a.day > b.day;
  });
  for (std::size_t i = static_cast<std::size_t>(std::max(keep, 1)); i < backups.size(); ++i)
    fs::remove(backups[i].path, ec);
  return made;
}

}  // namespace penwick
