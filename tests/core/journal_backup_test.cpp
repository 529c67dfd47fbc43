// SPDX-License-Identifier: GPL-3.0-or-later
// Backups: consistent while the journal is being written, private, restorable,
// and the automatic daily ones kept to the last seven.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "base/paths.h"
#include "provider/journal_backup.h"
#include "provider/notes_provider.h"
#include "test_support.h"

using namespace penwick;
using namespace std::chrono;
namespace fs = std::filesystem;

namespace {

class JournalBackupTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("XDG_DATA_HOME", (root / "data").c_str(), 1); }

  // The uuid comes from i, so different numbers give different notes. The 200 letters of padding
  // make 3000 rows carry more than 600,000 bytes of text, which gives a copy something to do while
  // rows arrive.
  static Dict row(int i) {
    return {{"uuid", "n" + std::to_string(i)},
            {"date", std::string("2024-01-01T10:00:00Z")},
            {"text", "entry " + std::to_string(i) + std::string(200, 'x')},
            {"modifiedDate", std::string("2024-01-02T10:00:00Z")}};
  }
  // Must name the same four keys as row(). The static vector lets the reference outlive the call.
  static const std::vector<std::string>& columns() {
    static const std::vector<std::string> c = {"uuid", "date", "text", "modifiedDate"};
    return c;
  }

  // Opened read-only, so that the check can neither create a missing file nor change the copy.
  // Only the first column of the first row is returned, which is enough for integrity_check, whose
  // answer for a sound database is the one row "ok". A failed query leaves "<error>", which
  // matches no expected value.
  static std::string pragma(const fs::path& db, const char* sql) {
    sqlite3* h = nullptr;
    EXPECT_EQ(sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    std::string out = "<error>";
    if (sqlite3_prepare_v2(h, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
      out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    // The column text belongs to the statement and dies with it; out has its own copy by now.
    sqlite3_finalize(s);
    sqlite3_close(h);
    return out;
  }

  // Opens a copy as the journal of an empty data folder, as a restore would.
  std::size_t notesInCopy(const fs::path& copy, const std::string& name) {
    // The name must be new within a test: copy_file() throws when the target already exists.
    fs::path home = root / name;
    fs::create_directories(home / "penwick" / "Penwick.dev");
    fs::copy_file(copy, home / "penwick" / "Penwick.dev" / "default.sqlite");
    // Has to come before the store is built, which finds its journal through this variable.
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    NotesProvider store(NotesProvider::immediate());
    EXPECT_TRUE(store.isOpen()) << store.openError().value_or("");
    return store.isOpen() ? store.rows().size() : 0;
  }

  // Keeps the permission bits and drops the file type. If stat() fails, st stays zeroed and the
  // result is 0, which equals neither 0600 nor 0700.
  static unsigned mode(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
  }

  penwick::testing::TempDir dir;
  // Initialised from dir, so it must stay declared after it.
  const fs::path root = dir.path();
};

}  // namespace

TEST_F(JournalBackupTest, BackupsTakenDuringAnImportAreConsistent) {
  NotesProvider store(NotesProvider::immediate());
  ASSERT_TRUE(store.isOpen());
  const fs::path database = store.databasePath();
  store.upsertFromDict(row(0), columns());

  // The atomics are what the two threads share while both run. copies and error are plain objects
  // of the backup thread, and the main thread touches them only after join().
  std::atomic<bool> importing = true;
  std::atomic<int> made = 0;
  std::atomic<bool> failed = false;
  std::vector<fs::path> copies;
  std::string error;
  std::thread backups([&] {
    try {
      // The flag is looked at between copies, so a backup already begun when the import stops is
      // still finished and checked.
      while (importing) {
        fs::path copy = root / ("copy" + std::to_string(copies.size()) + ".sqlite");
        backupDatabase(database, copy);
        copies.push_back(copy);
        ++made;
      }
    } catch (const std::exception& e) {
      // An exception leaving a thread's function would end the whole test program, so its text is
      // kept for the main thread and failed stops the import loop.
      error = e.what();
      failed = true;
    }
  });
  // Rows go on arriving until several copies have been taken in the middle.
  int rows = 1;
  while ((rows < 3000 || made < 3) && !failed && rows < 200000) store.upsertFromDict(row(rows++), columns());
  // The loop above ends at 3000 rows if three copies exist by then, otherwise with the third copy,
  // a failed backup or 200,000 rows, whichever comes first.
  importing = false;
  backups.join();
  ASSERT_EQ(error, "");
  // Taken when nothing writes any more, so this last copy must hold every row and gives the loop
  // below an exact final count.
  backupDatabase(database, root / "after.sqlite");
  copies.push_back(root / "after.sqlite");

  std::size_t previous = 0;
  for (std::size_t i = 0; i < copies.size(); ++i) {
    SCOPED_TRACE(copies[i].filename().string());
    EXPECT_EQ(pragma(copies[i], "PRAGMA integrity_check"), "ok");
    // Write-ahead logging is recorded in the database file itself, so a copy still set to it would
    // answer "wal" here.
    EXPECT_EQ(pragma(copies[i], "PRAGMA journal_mode"), "delete") << "a backup is one self-contained file";
    EXPECT_EQ(mode(copies[i]), 0600u);
    std::size_t n = notesInCopy(copies[i], "restore" + std::to_string(i));
    EXPECT_GE(n, previous) << "a later copy holds at least the notes of an earlier one";
    previous = n;
  }
  // Row 0 was stored before the import and rows started at 1, so the uuids run from n0 to n(rows -
  // 1), exactly rows notes.
  EXPECT_EQ(previous, static_cast<std::size_t>(rows));
  for (const auto& e : fs::directory_iterator(root))
    EXPECT_EQ(e.path().filename().string().find(".copy"), std::string::npos) << "temporary file left";
}

TEST_F(JournalBackupTest, ABackupThatCannotBeMadeLeavesNothing) {
  // The two failures differ: here there is no source at all, below there is a file that is no
  // database. Both must throw.
  EXPECT_THROW(backupDatabase(root / "no-journal.sqlite", root / "copy.sqlite"), std::runtime_error);
  EXPECT_FALSE(fs::exists(root / "no-journal.sqlite")) << "a missing journal is never created";
  {
    std::FILE* f = std::fopen((root / "not-a-db.sqlite").c_str(), "w");
    std::fputs("just some text that is long enough to be read as a database header, surely", f);
    std::fclose(f);
  }
  EXPECT_THROW(backupDatabase(root / "not-a-db.sqlite", root / "copy.sqlite"), std::runtime_error);
  // The one entry is not-a-db.sqlite. SetUp() only names the data folder and no store is opened
  // here, so a second entry could only come from a backup.
  EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 1);
}

TEST_F(JournalBackupTest, DailyBackupsAreMadeOnceADayAndTheLastSevenKept) {
  {
    NotesProvider store(NotesProvider::immediate());
    store.upsertFromDict(row(1), columns());
  }
  // Both paths follow XDG_DATA_HOME, so they are taken before notesInCopy() changes it.
  const fs::path database = dataDir() / "default.sqlite";
  const fs::path folder = backupDir(dataDir());
  // Where backupDatabase() throws for a missing journal, the daily backup just reports that it
  // made nothing.
  EXPECT_EQ(dailyBackup(root / "none.sqlite", folder, 2024y / 1 / 1), std::nullopt) << "no journal yet";

  {
    std::FILE* f = std::fopen((root / "keep-me.sqlite").c_str(), "w");
    std::fclose(f);
  }
  // Day 8 brings the eighth copy and pushes out day 1, day 9 pushes out day 2, so days 3 to 9
  // remain. With single-digit days the "0" put before the number gives the two-digit form.
  for (int day = 1; day <= 9; ++day) {
    auto made = dailyBackup(database, folder, 2024y / 3 / day);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->filename().string(), "default-2024-03-0" + std::to_string(day) + ".sqlite");
  }
  fs::copy_file(root / "keep-me.sqlite", folder / "notes.txt");
  // The copy for day 9 is there already, so nothing is made. notes.txt, which is no backup, must
  // still be there afterwards.
  EXPECT_EQ(dailyBackup(database, folder, 2024y / 3 / 9), std::nullopt) << "one a day";

  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"default-2024-03-03.sqlite", "default-2024-03-04.sqlite",
                                             "default-2024-03-05.sqlite", "default-2024-03-06.sqlite",
                                             "default-2024-03-07.sqlite", "default-2024-03-08.sqlite",
                                             "default-2024-03-09.sqlite", "notes.txt"}));
  EXPECT_EQ(mode(folder), 0700u);
  EXPECT_EQ(mode(folder / "default-2024-03-09.sqlite"), 0600u);
  EXPECT_EQ(notesInCopy(folder / "default-2024-03-09.sqlite", "restored"), 1u);
}

TEST_F(JournalBackupTest, CommandLineBacksUpTheJournal) {
  {
    NotesProvider store(NotesProvider::immediate());
    store.upsertFromDict(row(1), columns());
  }
  // PENWICK_BINARY_DIR is a string literal that joins with the ones beside it. The single quotes
  // keep each path one word for the shell, and the variable is set for the child alone.
  const std::string cmd = "XDG_DATA_HOME='" + (root / "data").string() + "' '" PENWICK_BINARY_DIR
                          "/penwick-cli' backup '" + (root / "b.sqlite").string() + "' 2>&1";
  EXPECT_EQ(WEXITSTATUS(std::system(cmd.c_str())), 0);
  EXPECT_EQ(notesInCopy(root / "b.sqlite", "restored"), 1u);
  // No store was ever opened under "empty", so there is no journal: the command must exit with 1
  // and create no output file.
  const std::string missing = "XDG_DATA_HOME='" + (root / "empty").string() + "' '" PENWICK_BINARY_DIR
                              "/penwick-cli' backup '" + (root / "c.sqlite").string() + "' >/dev/null 2>&1";
  EXPECT_EQ(WEXITSTATUS(std::system(missing.c_str())), 1);
  EXPECT_FALSE(fs::exists(root / "c.sqlite"));
}

// Today's copy is always kept, whatever dates the other copies carry; the
// rest go by age. Copies dated in the future (a clock once set ahead) go first.
TEST_F(JournalBackupTest, DailyRotationKeepsTodayAndGoesByAge) {
  {
    NotesProvider store(NotesProvider::immediate());
    store.upsertFromDict(row(1), columns());
  }
  const fs::path database = dataDir() / "default.sqlite";
  // Zero-padded fields make the order of the names the order of the dates.
  auto name = [](int y, int m, int d) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "default-%04d-%02d-%02d.sqlite", y, m, d);
    return std::string(buf);
  };
  // With today's copy added, the first two cases hold eight files and lose one, the earliest
  // future date: 2030-01-01, then 2031-01-01, though older past days are present. The third holds
  // nine and loses two, 2023-01-01 and 2024-03-03.
  struct Case {
    const char* what;
    std::vector<std::string> before;
    std::vector<std::string> after;  // today is 2024-03-10
  } cases[] = {
      {"seven copies from a clock set ahead",
       {name(2030, 1, 1), name(2030, 1, 2), name(2030, 1, 3), name(2030, 1, 4), name(2030, 1, 5), name(2030, 1, 6),
        name(2030, 1, 7)},
       {name(2024, 3, 10), name(2030, 1, 2), name(2030, 1, 3), name(2030, 1, 4), name(2030, 1, 5), name(2030, 1, 6),
        name(2030, 1, 7)}},
      {"past days before future ones",
       {name(2024, 3, 1), name(2024, 3, 2), name(2024, 3, 3), name(2024, 3, 4), name(2024, 3, 5), name(2031, 1, 1),
        name(2031, 1, 2)},
       {name(2024, 3, 1), name(2024, 3, 2), name(2024, 3, 3), name(2024, 3, 4), name(2024, 3, 5), name(2024, 3, 10),
        name(2031, 1, 2)}},
      {"the oldest past day goes",
       {name(2023, 1, 1), name(2024, 3, 3), name(2024, 3, 4), name(2024, 3, 5), name(2024, 3, 6), name(2024, 3, 7),
        name(2024, 3, 8), name(2024, 3, 9)},
       {name(2024, 3, 10), name(2024, 3, 4), name(2024, 3, 5), name(2024, 3, 6), name(2024, 3, 7), name(2024, 3, 8),
        name(2024, 3, 9)}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    penwick::testing::TempDir folder;
    // These files hold plain text and were all written just now, so their age can be told only
    // from their names. The n here hides the counter declared outside the loop.
    for (const std::string& n : c.before) folder.write(n, "an older copy");
    auto made = dailyBackup(database, folder.path(), 2024y / 3 / 10);
    ASSERT_TRUE(made);
    std::vector<std::string> names, want = c.after;
    for (const auto& e : fs::directory_iterator(folder.path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(names, want);
    // The counter gives each restore a folder of its own, as notesInCopy() needs. Finding one note
    // proves that *made is the real backup and not one of the text files.
    EXPECT_EQ(notesInCopy(*made, "restored-" + std::to_string(++n)), 1u);
  }
}

// The name given to a backup may be a link (followed), or something that is
// no file (refused); temporary files of interrupted backups are removed by
// the next backup into that folder.
TEST_F(JournalBackupTest, BackupsWriteWhereTheNameLeadsAndClearTheirOwnLeftovers) {
  {
    NotesProvider store(NotesProvider::immediate());
    store.upsertFromDict(row(1), columns());
  }
  const fs::path database = dataDir() / "default.sqlite";
  fs::create_directory(root / "out");
  // A relative link is resolved from the folder that holds it, so this leads to
  // root/out/real.sqlite, which does not exist yet.
  fs::create_symlink("out/real.sqlite", root / "link.sqlite");
  backupDatabase(database, root / "link.sqlite");
  EXPECT_TRUE(fs::is_symlink(root / "link.sqlite"));
  EXPECT_EQ(notesInCopy(root / "out/real.sqlite", "via-link"), 1u);

  ::mkfifo((root / "pipe").c_str(), 0600);
  EXPECT_EQ(penwick::testing::errorOf([&] { backupDatabase(database, root / "pipe"); }),
            "cannot write " + (root / "pipe").string() + ": it is a pipe");
  EXPECT_EQ(penwick::testing::errorOf([&] { backupDatabase(database, root / "out"); }),
            "cannot write " + (root / "out").string() + ": it is a folder");

  penwick::testing::TempDir folder;
  // A leftover is known by its form: a leading dot, the target's name, ".penwick-partial-" and six
  // characters, with "-journal" after them for SQLite's side file. The third has no main file
  // beside it and must go all the same; the fourth lacks the marker and stays.
  folder.write(".default-2024-03-09.sqlite.penwick-partial-a1B2c3", "half a copy");
  folder.write(".default-2024-03-09.sqlite.penwick-partial-a1B2c3-journal", "its journal");
  folder.write(".default-2024-03-08.sqlite.penwick-partial-Q9w8E7-journal", "an orphan journal");
  folder.write(".keep.sqlite.123456", "not ours");
  // Writes the copy for day 10 while the leftovers belong to days 8 and 9, so the clearing cannot
  // depend on the name being written.
  ASSERT_TRUE(dailyBackup(database, folder.path(), 2024y / 3 / 10));
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder.path())) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".keep.sqlite.123456", "default-2024-03-10.sqlite"}));
}
