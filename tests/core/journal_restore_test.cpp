// SPDX-License-Identifier: GPL-3.0-or-later
// Restoring a backup: a good one becomes the journal (also under an open store),
// and a file that is not a sound journal is refused before anything changes.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>

#include "base/paths.h"
#include "provider/journal_backup.h"
#include "provider/journal_passphrase.h"
#include "provider/journal_restore.h"
#include "provider/notes_provider.h"
#include "test_support.h"

using namespace penwick;
namespace fs = std::filesystem;

namespace {

// Runs backup and restore through a real NotesProvider in a temporary data directory, checking the
// results through the store, the backup lists and the bytes of the files. The fixture points
// XDG_DATA_HOME at that directory; the first two tests then use makeBackupAndMore() to get a
// backup that is behind the journal, so a restore shows up as a drop in the note count. Restores
// under an open store go through reopenAfter(). The passphrase tests close the store before
// calling the free functions on the file, and end with forgetJournalKeys() so that held keys do
// not reach the next test.
Note note(int i) {
  Note n;
  n.uuid = "n" + std::to_string(i);
  n.createdAt = DateTime{std::chrono::seconds{1700000000 + i * 3600}};
  n.updatedAt = n.createdAt;
  n.text = "entry " + std::to_string(i) + " \xC3\xA9t\xC3\xA9";
  return n;
}

// A set drops order and duplicates, so comparisons with it check only which notes are there;
// counts are checked separately through rows().size().
std::set<std::string> uuids(NotesProvider& store) {
  std::set<std::string> out;
  for (const NoteSummary& s : store.rows()) out.insert(s.uuid);
  return out;
}

// The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
// before the caller goes on to read or open it.
void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A file that cannot be opened reads as an empty string and raises no error. The refusal test
// relies on this for its missing file, which compares as "" before and after.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Works on a connection of its own, past the store. Running the statements is only an EXPECT, so a
// failure still reaches sqlite3_close; an ASSERT would return first and leave the handle open.
void sql(const fs::path& db, const char* statements) {
  sqlite3* h = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(h, statements, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(h);
  sqlite3_close(h);
}

class JournalRestoreTest : public ::testing::Test {
 protected:
  // Runs before the test body, so each store a test builds finds the new directory. The last
  // argument makes setenv replace the value an earlier test has set.
  void SetUp() override { setenv("XDG_DATA_HOME", (root / "data").c_str(), 1); }

  // A backup holding notes 1 and 2; the journal then holds 1 to 5.
  void makeBackupAndMore(NotesProvider& store) {
    ASSERT_TRUE(store.isOpen());
    store.importNote(note(1));
    store.importNote(note(2));
    // Must stay between the second and third import: the tests count on 2 notes in the backup
    // against 5 in the journal.
    backupDatabase(store.databasePath(), backup);
    for (int i = 3; i <= 5; ++i) store.importNote(note(i));
  }

  // Members are built in the order declared: root needs dir, and backup needs root.
  penwick::testing::TempDir dir;
  const fs::path root = dir.path();
  const fs::path backup = root / "backup.sqlite";
};

}  // namespace

TEST_F(JournalRestoreTest, AGoodBackupBecomesTheJournalAndTheOldOneIsKept) {
  NotesProvider store(NotesProvider::immediate());
  makeBackupAndMore(store);
  int notified = 0;
  store.addListener([&] { ++notified; });

  RestoreResult result;
  // The restore replaces the file the store has open, so it runs inside reopenAfter(). The result
  // is carried out through the captured variable.
  store.reopenAfter([&] { result = restoreJournal(backup, store.databasePath(), backupDir(dataDir())); });

  EXPECT_EQ(result.notes, 2);
  ASSERT_TRUE(store.isOpen()) << store.openError().value_or("");
  EXPECT_EQ(uuids(store), (std::set<std::string>{"n1", "n2"}));
  EXPECT_EQ(store.find("n2")->text, note(2).text);
  EXPECT_GE(notified, 1);
  EXPECT_EQ(store.lastChange().kind, StoreChange::Kind::kLoaded);
  // The store goes on writing into the restored journal.
  store.importNote(note(6));
  // Two restored notes and the new one; 6 would mean the store was still on the old journal.
  EXPECT_EQ(store.rows().size(), 3u);

  // The journal as it was, kept among the backups but not counted as a daily one.
  ASSERT_FALSE(result.before.empty());
  EXPECT_EQ(result.before.parent_path(), backupDir(dataDir()));
  // Five notes prove that the kept file was taken before the restore; a copy made after it would
  // hold 2.
  EXPECT_EQ(checkBackup(result.before), 5);
  for (const BackupFile& daily : dailyBackups(backupDir(dataDir()))) EXPECT_NE(daily.path, result.before);
  const std::vector<BackupFile> kept = keptJournals(backupDir(dataDir()));
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].path, result.before);
  EXPECT_EQ(kept[0].notes, 5);
  for (const auto& e : fs::directory_iterator(dataDir()))
    EXPECT_EQ(e.path().filename().string().find(".restore"), std::string::npos) << "copy left behind";
}

TEST_F(JournalRestoreTest, AFileThatIsNoSoundJournalIsRefusedAndNothingChanges) {
  NotesProvider store(NotesProvider::immediate());
  makeBackupAndMore(store);
  const fs::path journal = store.databasePath();

  // A damaged backup: the page that holds the notes overwritten in the middle.
  const fs::path damaged = root / "damaged.sqlite";
  {
    std::string bytes = readFile(backup);
    // Overwrites bytes 4104 to 4295. With SQLite's default page size, 4096 starts the second page,
    // and the 8 bytes left alone are the length of a leaf page's header. The file header on the
    // first page stays intact, so the file still looks like a database from its start.
    for (std::size_t i = 4096 + 8; i < 4096 + 200 && i < bytes.size(); ++i) bytes[i] = '\xA5';
    writeFile(damaged, bytes);
  }
  const fs::path text = root / "notes.txt";
  writeFile(text, "Dear diary,\nthis is not a database at all, though it is long enough to have a header.\n");
  const fs::path empty = root / "empty.sqlite";
  // SQLite itself opens a zero-length file as a valid empty database, so opening without an error
  // is not enough to accept a file.
  writeFile(empty, "");
  const fs::path other = root / "other.sqlite";
  sql(other, "CREATE TABLE Recipe(name TEXT); INSERT INTO Recipe VALUES ('bread');");
  const fs::path newer = root / "newer.sqlite";
  fs::copy_file(backup, newer);
  // The copy differs from the good backup in its version number, so a refusal here comes from the
  // version and not from the content.
  sql(newer, "PRAGMA user_version = 99");

  // Each reason is looked for as a part of the message, so the rest of the wording may change
  // without breaking the test.
  const struct {
    fs::path file;
    const char* reason;
  } cases[] = {
      {damaged, "damaged"},
      {text, "not a Penwick journal"},
      {empty, "not a Penwick journal"},
      {other, "not a Penwick journal: it holds no notes"},
      {newer, "newer version of Penwick"},
      {root / "missing.sqlite", "no such file"},
      {journal, "the journal itself"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.filename().string());
    const std::string before = readFile(c.file);
    try {
      // The exception has to pass through reopenAfter() to reach the catch below, and the store
      // must be open again by then, which the checks after the catch confirm.
      store.reopenAfter([&] { restoreJournal(c.file, journal, backupDir(dataDir())); });
      ADD_FAILURE() << "restored";
    } catch (const BackupRefused& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
    ASSERT_TRUE(store.isOpen());
    EXPECT_EQ(store.rows().size(), 5u) << "the journal is as it was";
    EXPECT_EQ(readFile(c.file), before) << "the chosen file is not changed";
  }
  // The successful restore keeps the old journal in this folder. Its absence here shows that a
  // file is checked before that copy is made.
  EXPECT_FALSE(fs::exists(backupDir(dataDir()))) << "no backup made for a refused restore";
  for (const auto& e : fs::directory_iterator(dataDir()))
    EXPECT_EQ(e.path().filename().string().find(".restore"), std::string::npos) << "copy left behind";
}

TEST_F(JournalRestoreTest, DailyBackupsAreListedNewestFirstWithTheirNotes) {
  {
    // The inner scope closes the store before the file is backed up.
    NotesProvider store(NotesProvider::immediate());
    store.importNote(note(1));
  }
  const fs::path folder = backupDir(dataDir());
  using namespace std::chrono;
  // The day is passed in, so backups of two different days can be made in one run.
  dailyBackup(dataDir() / "default.sqlite", folder, 2026y / 3 / 1);
  {
    NotesProvider store(NotesProvider::immediate());
    store.importNote(note(2));
  }
  dailyBackup(dataDir() / "default.sqlite", folder, 2026y / 3 / 2);
  // The name carries a valid day, so the file is listed under it even though its content is
  // unreadable. notes.txt has no such name and is left out, which makes 3 entries from 4 files.
  writeFile(folder / "default-2026-03-03.sqlite", "damaged");
  writeFile(folder / "notes.txt", "not a backup");

  const std::vector<BackupFile> found = dailyBackups(folder);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].day, LocalDay{2026y / 3 / 3});
  EXPECT_FALSE(found[0].notes.has_value()) << "a file that cannot be read has no count";
  EXPECT_EQ(found[1].day, LocalDay{2026y / 3 / 2});
  EXPECT_EQ(found[1].notes, 2);
  EXPECT_EQ(found[2].notes, 1);
}

TEST_F(JournalRestoreTest, ABackupOfALockedJournalOpensWithItsKeyOnly) {
  const fs::path journal = dataDir() / "default.sqlite";
  {
    NotesProvider store(NotesProvider::immediate());
    store.importNote(note(1));
  }
  setPassphrase(journal, SecretBytes::copyOf("correct horse battery"), {1, 8192});
  // Copies the journal after the passphrase is set, so the backup is locked too. Note 2 comes
  // later and must be gone after the restore.
  backupDatabase(journal, backup);
  {
    NotesProvider store(NotesProvider::immediate());
    store.importNote(note(2));
  }
  // Without this the key held since setPassphrase() would open the backup and the refusal below
  // could not be seen.
  forgetJournalKeys();
  try {
    restoreJournal(backup, journal, backupDir(dataDir()));
    ADD_FAILURE() << "restored without the key";
  } catch (const BackupLocked& e) {
    EXPECT_NE(std::string(e.what()).find("passphrase"), std::string::npos) << e.what();
  }

  // Unlocking the journal is enough for the backup as well, because both are under the same
  // passphrase; unlockBackup() is not needed here.
  unlockJournal(journal, SecretBytes::copyOf("correct horse battery"));
  EXPECT_EQ(restoreJournal(backup, journal, backupDir(dataDir())).notes, 1);
  EXPECT_EQ(journalLock(journal), JournalLock::Unlocked);
  NotesProvider store(NotesProvider::immediate());
  ASSERT_TRUE(store.isOpen()) << store.openError().value_or("");
  EXPECT_EQ(uuids(store), (std::set<std::string>{"n1"}));
  forgetJournalKeys();
}

// A backup made while the journal had a passphrase it no longer has: listed as
// locked, refused with a wrong passphrase, restored with its own, after which
// the journal opens with that passphrase.
TEST_F(JournalRestoreTest, ABackupLockedWithAnotherPassphraseOpensWithThatOne) {
  const fs::path journal = dataDir() / "default.sqlite";
  const fs::path folder = backupDir(dataDir());
  {
    NotesProvider store(NotesProvider::immediate());
    store.importNote(note(1));
  }
  setPassphrase(journal, SecretBytes::copyOf("the old passphrase"), {1, 8192});
  using namespace std::chrono;
  // Taken between setting and removing the passphrase, so the backup stays locked while the
  // journal becomes plain. Moving it after removePassphrase() would leave nothing to unlock.
  const fs::path daily = *dailyBackup(journal, folder, 2026y / 3 / 1);
  removePassphrase(journal, SecretBytes::copyOf("the old passphrase"));
  {
    NotesProvider store(NotesProvider::immediate());
    store.importNote(note(2));
  }
  ASSERT_EQ(journalLock(journal), JournalLock::Plain);

  const std::vector<BackupFile> listed = dailyBackups(folder);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_TRUE(listed[0].locked);
  // Counting notes needs the key, so a locked backup is listed without a count.
  EXPECT_FALSE(listed[0].notes.has_value());
  EXPECT_THROW(restoreJournal(daily, journal, folder), BackupLocked);

  try {
    unlockBackup(daily, SecretBytes::copyOf("not the passphrase"));
    ADD_FAILURE() << "a wrong passphrase opened the backup";
  } catch (const WrongSecret& e) {
    EXPECT_STREQ(e.what(), "that passphrase does not open the backup");
  }
  // A failed attempt must leave no key behind: the backup is as locked as before.
  EXPECT_THROW(checkBackup(daily), BackupLocked);

  unlockBackup(daily, SecretBytes::copyOf("the old passphrase"));
  EXPECT_EQ(restoreJournal(daily, journal, folder).notes, 1);
  // Drops the key that unlockBackup() brought in, so that the state read next is that of the
  // restored file. It was plain before the restore and is locked now, under the backup's
  // passphrase.
  forgetJournalKeys();
  EXPECT_EQ(journalLock(journal), JournalLock::Locked);
  EXPECT_THROW(unlockJournal(journal, SecretBytes::copyOf("not the passphrase")), WrongSecret);
  unlockJournal(journal, SecretBytes::copyOf("the old passphrase"));
  NotesProvider store(NotesProvider::immediate());
  ASSERT_TRUE(store.isOpen()) << store.openError().value_or("");
  EXPECT_EQ(uuids(store), (std::set<std::string>{"n1"}));
  forgetJournalKeys();
}
