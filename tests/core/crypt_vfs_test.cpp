// SPDX-License-Identifier: GPL-3.0-or-later
// The encryption layer under SQLite: temporary files are unreadable while they
// exist, and a plain journal stays an ordinary SQLite file.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/file_reading.h"
#include "base/paths.h"
#include "provider/journal_passphrase.h"
#include "provider/note_reader.h"
#include "provider/notes_provider.h"
#include "test_support.h"

using namespace penwick;
namespace fs = std::filesystem;

namespace {

// The files this process holds open in `folder`, deleted ones too, as they are now.
std::vector<std::string> openFilesIn(const fs::path& folder) {
  std::vector<std::string> contents;
  for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const std::string target = fs::read_symlink(fd.path(), ec).string();
    if (ec || target.rfind(folder.string(), 0) != 0) continue;
    std::ifstream in(fd.path(), std::ios::binary);
    contents.emplace_back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  return contents;
}

TEST(CryptVfs, TemporaryFilesOfALockedJournalHoldNoText) {
  penwick::testing::TempDataHome home;
  penwick::testing::TempDir temp;
  penwick::testing::ScopedEnv tmp("SQLITE_TMPDIR", temp.path().string());
  const fs::path journal = dataDir() / "default.sqlite";
  { NotesProvider store(NotesProvider::immediate()); }
  setPassphrase(journal, SecretBytes::copyOf("pass"), {1, 8192});

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(journal.c_str(), &db), SQLITE_OK);
  // A sort too large for a small cache spills into temporary files.
  ASSERT_EQ(sqlite3_exec(db,
                         "PRAGMA temp_store=FILE; PRAGMA cache_size=8;"
                         "CREATE TEMP TABLE t(x TEXT);"
                         "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 20000)"
                         " INSERT INTO t SELECT 'temporaryword' || i || hex(randomblob(40)) FROM c;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK)
      << sqlite3_errmsg(db);
  sqlite3_stmt* sort = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT x FROM t ORDER BY substr(x, 20)", -1, &sort, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(sort), SQLITE_ROW);
  ASSERT_NE(std::string(reinterpret_cast<const char*>(sqlite3_column_text(sort, 0))).find("temporaryword"),
            std::string::npos);

  const auto files = openFilesIn(temp.path());
  std::size_t bytes = 0;
  for (const auto& content : files) {
    bytes += content.size();
    EXPECT_EQ(content.find("temporaryword"), std::string::npos);
  }
  EXPECT_GT(bytes, 100'000u) << "the sort should have spilled";
  sqlite3_finalize(sort);
  sqlite3_close(db);
  forgetJournalKeys();
}

TEST(CryptVfs, APlainJournalStaysAnOrdinarySqliteFile) {
  penwick::testing::TempDataHome home;
  {
    NotesProvider store(NotesProvider::immediate());
    ASSERT_TRUE(store.isOpen());
    store.addNote();
  }
  const fs::path journal = dataDir() / "default.sqlite";
  EXPECT_EQ(readFile(journal).substr(0, 16), std::string("SQLite format 3\0", 16));
  EXPECT_EQ(journalLock(journal), JournalLock::Plain);
}

// Whether another program finds the journal in use: every open connection in
// WAL mode holds SQLite's shared lock on the file. Asked from a child process,
// since closing any descriptor of the file here would drop this process's locks.
bool inUseForOthers(const fs::path& journal) {
  const pid_t child = ::fork();
  if (child == 0) {
    const int fd = ::open(journal.c_str(), O_RDONLY | O_CLOEXEC);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0x40000000 + 2;  // SQLite's shared range
    lock.l_len = 510;
    ::_exit(fd >= 0 && ::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Opening and closing a second connection (a reader, the log's checkpointer)
// or reading the journal's lock must leave the store's own lock in place:
// without it another program may take the log from under the store.
TEST(CryptVfs, OtherConnectionsComingAndGoingKeepTheStoresLock) {
  penwick::testing::TempDataHome home;
  NotesProvider store(NotesProvider::immediate());
  store.addNote();
  const fs::path journal = store.databasePath();
  ASSERT_TRUE(inUseForOthers(journal));
  NoteReader(journal).forEachSummary([](NoteSummary&&) { return false; });
  EXPECT_TRUE(inUseForOthers(journal));
  EXPECT_EQ(journalLock(journal), JournalLock::Plain);
  EXPECT_TRUE(inUseForOthers(journal));
}

}  // namespace
