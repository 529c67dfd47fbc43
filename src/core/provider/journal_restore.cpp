// SPDX-License-Identifier: GPL-3.0-or-later
#include "provider/journal_restore.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <regex>
#include <string>

#include "crypto/crypt_vfs.h"
#include "crypto/journal_envelope.h"
#include "provider/journal_backup.h"
#include "provider/schema.h"

namespace fs = std::filesystem;

namespace penwick {

namespace {

[[noreturn]] void refuse(const std::string& why) { throw BackupRefused(why); }

struct Connection {
  // Closed on every way out, including the throws of refuseFor(). Statements must be finalized
  // before that, or sqlite3_close() refuses to close; single() sees to it.
  sqlite3* db = nullptr;
  ~Connection() { sqlite3_close(db); }
};

// The one value of a pragma or query, as text; nothing when it gives no row.
// SQLite's own codes come back through `rc`.
std::optional<std::string> single(sqlite3* db, const char* sql, int& rc) {
  sqlite3_stmt* s = nullptr;
  rc = sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
  // A failed prepare leaves `s` null, so there is nothing to finalize.
  if (rc != SQLITE_OK) return std::nullopt;
  std::optional<std::string> out;
  rc = sqlite3_step(s);
  if (rc == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    // A NULL value becomes an empty string, which keeps it apart from "no row". The text is copied
    // because sqlite3_finalize() frees SQLite's own.
    out = text ? text : "";
    rc = SQLITE_OK;
  } else if (rc == SQLITE_DONE) {
    rc = SQLITE_OK;
  }
  sqlite3_finalize(s);
  return out;
}

// Turns a SQLite code into the exception the caller sees. A locked backup gets a type of its own,
// so that inspectBackup() can tell it from a file that is no use.
[[noreturn]] void refuseFor(int rc) {
  if (rc == SQLITE_NOTADB) refuse("the file is not a Penwick journal");
  if (rc == SQLITE_AUTH) throw BackupLocked("the backup is locked with a passphrase this journal does not have");
  if (rc == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_IOERR) refuse("the backup is damaged");
  refuse(std::string("the backup cannot be read: ") + sqlite3_errstr(rc));
}

// Whether the file starts as a journal does: SQLite's header, or the envelope of a locked one.
bool looksLikeJournal(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) refuse(std::string("the file cannot be opened: ") + std::strerror(errno));
  std::uint8_t head[4096] = {};
  in.read(reinterpret_cast<char*>(head), sizeof head);
  const auto got = static_cast<std::size_t>(in.gcount());
  static const char kSqlite[] = "SQLite format 3";
  // sizeof counts the closing NUL, which is part of SQLite's 16-byte header, so all 16 bytes are
  // compared.
  if (got >= sizeof kSqlite && std::memcmp(head, kSqlite, sizeof kSqlite) == 0) return true;
  return crypto::startsEnvelope(head, got);
}

std::optional<LocalDay> dayInName(const fs::path& file) {
  static const std::regex dated(R"(default-(\d{4})-(\d{2})-(\d{2})\.sqlite)");
  std::smatch m;
  const std::string name = file.filename().string();
  // The whole name must match, so a "default-before-restore-..." file is not taken for a daily
  // backup.
  if (!std::regex_match(name, m, dated)) return std::nullopt;
  const std::chrono::year_month_day day{std::chrono::year{std::stoi(m[1])},
                                        std::chrono::month{static_cast<unsigned>(std::stoi(m[2]))},
                                        std::chrono::day{static_cast<unsigned>(std::stoi(m[3]))}};
  // The pattern checks digits only: "default-2023-02-30.sqlite" matches it and is turned away
  // here.
  if (!day.ok()) return std::nullopt;
  return LocalDay{day};
}

void syncPath(const fs::path& path, int flags) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  // Syncing is best effort: a path that cannot be opened is passed over without an error.
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

// Goes from cheap tests to costly ones and throws at the first that fails; returns the number of
// notes. The file is opened read-only.
std::int64_t checkBackup(const fs::path& backup) {
  std::error_code ec;
  if (!fs::is_regular_file(backup, ec)) refuse("there is no such file");
  if (fs::file_size(backup, ec) == 0 || !looksLikeJournal(backup)) refuse("the file is not a Penwick journal");
  crypto::installVfs();
  Connection c;
  int rc = sqlite3_open_v2(backup.c_str(), &c.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, nullptr);
  if (rc != SQLITE_OK) refuseFor(rc);
  sqlite3_busy_timeout(c.db, 5000);
  // Damage can show in two ways, as an error code or as a row saying something other than "ok", so
  // both are tested. The argument 1 stops the check at the first problem.
  const std::optional<std::string> verdict = single(c.db, "PRAGMA integrity_check(1)", rc);
  if (rc != SQLITE_OK) refuseFor(rc);
  if (verdict != "ok") refuse("the backup is damaged");
  const std::optional<std::string> version = single(c.db, "PRAGMA user_version", rc);
  if (rc != SQLITE_OK) refuseFor(rc);
  // Without a row the version counts as -1 and is refused below; 0 is let through to the test of
  // the columns.
  const int v = version ? std::atoi(version->c_str()) : -1;
  if (v > schema::kVersion) refuse("the backup was made by a newer version of Penwick");
  if (v < 0) refuse("the file is not a Penwick journal");
  // The columns every version has had; a database without them is someone else's.
  single(c.db, "SELECT uuid, createdAt, updatedAt, text FROM Note LIMIT 0", rc);
  // A missing table or column already fails when the query is prepared, with SQLITE_ERROR. LIMIT 0
  // makes it a test of names that reads no notes.
  if (rc == SQLITE_ERROR) refuse("the file is not a Penwick journal: it holds no notes");
  if (rc != SQLITE_OK) refuseFor(rc);
  const std::optional<std::string> notes = single(c.db, "SELECT count(*) FROM Note", rc);
  if (rc != SQLITE_OK) refuseFor(rc);
  return std::stoll(notes.value_or("0"));
}

// Uses only the name and the file's times, without opening it. `written` keeps its default when
// stat() fails.
BackupFile describeBackup(const fs::path& backup) {
  BackupFile file{backup, dayInName(backup), {}, std::nullopt};
  struct stat st {};
  if (::stat(backup.c_str(), &st) == 0)
    file.written = DateTime{std::chrono::seconds{st.st_mtim.tv_sec}} +
                   std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::nanoseconds{st.st_mtim.tv_nsec});
  return file;
}

// For lists: a refused file is still described, with `notes` left empty, and a locked one is
// marked as such, so one bad file does not spoil the list.
BackupFile inspectBackup(const fs::path& backup) {
  BackupFile file = describeBackup(backup);
  try {
    file.notes = checkBackup(backup);
  } catch (const BackupLocked&) {
    file.locked = true;
  } catch (const BackupRefused&) {
  }
  return file;
}

namespace {

// `wanted` is asked first because inspectBackup() runs a full integrity check on each file it is
// given. A folder that is missing or cannot be opened gives an empty list.
template <class Wanted>
std::vector<BackupFile> backupsIn(const fs::path& folder, Wanted wanted) {
  std::vector<BackupFile> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec))
    if (entry.is_regular_file() && wanted(entry.path())) found.push_back(inspectBackup(entry.path()));
  return found;
}

}  // namespace

std::vector<BackupFile> dailyBackups(const fs::path& folder) {
  std::vector<BackupFile> found = backupsIn(folder, [](const fs::path& p) { return dayInName(p).has_value(); });
  // Reading `day` without a test is sound only because the filter above let through names with a
  // valid day. Newest first.
  std::sort(found.begin(), found.end(), [](const BackupFile& a, const BackupFile& b) { return *a.day > *b.day; });
  return found;
}

std::vector<BackupFile> keptJournals(const fs::path& folder) {
  // The digits are not checked as a date, since the order comes from the file's time and not from
  // its name.
  static const std::regex kept(R"(default-before-restore-\d{8}-\d{6}\.sqlite)");
  std::vector<BackupFile> found =
      backupsIn(folder, [](const fs::path& p) { return std::regex_match(p.filename().string(), kept); });
  std::sort(found.begin(), found.end(),
            [](const BackupFile& a, const BackupFile& b) { return a.written > b.written; });
  return found;
}

// The key is remembered for the whole process under the id in the backup's envelope, so a later
// checkBackup() can read the file. Errors other than a wrong passphrase pass through unchanged.
void unlockBackup(const fs::path& backup, const SecretBytes& passphrase) {
  try {
    unlockJournal(backup, passphrase);
  } catch (const WrongSecret&) {
    throw WrongSecret("that passphrase does not open the backup");
  }
}

// First half of a restore: it leaves the journal alone, and whatever can refuse the backup does so
// here.
PreparedRestore prepareRestore(const fs::path& backup, const fs::path& journal) {
  checkBackup(backup);
  std::error_code ec;
  // Compares the files themselves, so a link to the journal is caught too. With no journal yet the
  // answer is false and the restore goes on.
  if (fs::equivalent(backup, journal, ec)) refuse("this file is the journal itself");
  // The copy is checked again: it is what becomes the journal.
  const fs::path copy = journal.parent_path() / ("." + journal.filename().string() + ".restore");
  PreparedRestore prepared{copy, backupDatabase(backup, copy)};
  try {
    checkBackup(copy);
  } catch (...) {
    fs::remove(copy, ec);
    throw;
  }
  return prepared;
}

// Second half: the order is backup of the present journal, removal of its log files, rename, sync
// of the folder. The prepared copy is used up either way, renamed on success and removed on
// failure.
RestoreResult finishRestore(const PreparedRestore& prepared, const fs::path& journal, const fs::path& backupsFolder) {
  RestoreResult result{prepared.notes, {}};
  std::error_code ec;
  try {
    if (fs::exists(journal, ec)) {
      // create_directories() returns true only if it made the folder, so one that was there keeps
      // its permissions.
      if (fs::create_directories(backupsFolder, ec)) ::chmod(backupsFolder.c_str(), 0700);
      const std::time_t now = std::time(nullptr);
      std::tm tm{};
      localtime_r(&now, &tm);
      char name[64];
      // At 14:05:07 on 9 March 2025 this gives "default-before-restore-20250309-140507.sqlite".
      // keptJournals() looks for this form, so the two must change together.
      std::strftime(name, sizeof name, "default-before-restore-%Y%m%d-%H%M%S.sqlite", &tm);
      result.before = backupsFolder / name;
      // If this throws, the journal and its log are still untouched. Without a journal `before`
      // stays empty.
      backupDatabase(journal, result.before);
    }
  } catch (...) {
    fs::remove(prepared.copy, ec);
    throw;
  }
  // The old journal's log belongs to the old file: left beside the new one it
  // would be read into it. What it held is in the backup just made.
  for (const char* suffix : {"-wal", "-shm", "-journal"}) fs::remove(journal.string() + suffix, ec);
  if (::rename(prepared.copy.c_str(), journal.c_str()) != 0) {
    // Taken before the remove below, which may overwrite errno.
    const std::string why = std::strerror(errno);
    fs::remove(prepared.copy, ec);
    throw std::runtime_error(journal.string() + ": " + why);
  }
  // Syncing the folder makes the rename itself last through a power cut. A bare file name has no
  // parent path, hence ".".
  syncPath(journal.parent_path().empty() ? fs::path(".") : journal.parent_path(), O_RDONLY | O_DIRECTORY);
  return result;
}

RestoreResult restoreJournal(const fs::path& backup, const fs::path& journal, const fs::path& backupsFolder) {
  return finishRestore(prepareRestore(backup, journal), journal, backupsFolder);
}

}  // namespace penwick
