// SPDX-License-Identifier: GPL-3.0-or-later
// Saves the store refuses stay pending, say why, and land on a later try.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "base/paths.h"
#include "provider/notes_provider.h"
#include "provider/pending_saves.h"
#include "test_support.h"

using namespace penwick;
namespace fs = std::filesystem;

namespace {

void runEventsFor(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

Note note(const std::string& uuid, const std::string& text) { return Note{uuid, DateTime{}, DateTime{}, text}; }

}  // namespace

TEST(PendingSaves, RefusedSaveIsKeptExplainedAndRetriedUntilItLands) {
  struct Case {
    int code;
    const char* notice;
  } cases[] = {
      {SQLITE_BUSY, "Not saved yet: the journal is locked by another program — retrying"},
      {SQLITE_FULL, "Not saved yet: the disk is full — retrying"},
      {SQLITE_IOERR, "Not saved yet: the disk reported an error — retrying"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.notice);
    int refusals = 3;
    std::vector<std::string> stored;
    PendingSaves saves([&](const Note& n) {
      if (refusals > 0) {
        --refusals;
        throw StoreError(c.code, "refused");
      }
      stored.push_back(n.uuid + ":" + n.text);
    });
    int changed = 0;
    QObject::connect(&saves, &PendingSaves::changed, [&changed] { ++changed; });
    saves.save(note("a", "first"));
    EXPECT_TRUE(saves.isPending("a"));
    EXPECT_EQ(saves.notice().toStdString(), c.notice);
    // A newer text of the same note replaces the pending one.
    saves.save(note("a", "first and more"));
    EXPECT_EQ(saves.pendingText("a"), "first and more");
    // The timer keeps trying without any further change.
    for (int i = 0; i < 200 && saves.isPending(); ++i) runEventsFor(10);
    EXPECT_FALSE(saves.isPending());
    EXPECT_TRUE(saves.notice().isEmpty());
    EXPECT_EQ(stored, std::vector<std::string>{"a:first and more"});
    EXPECT_GE(changed, 2);
  }
}

TEST(PendingSaves, FlushSaysWhetherEverythingLanded) {
  bool refuse = true;
  std::vector<std::string> stored;
  PendingSaves saves([&](const Note& n) {
    if (refuse) throw StoreError(SQLITE_BUSY, "locked");
    stored.push_back(n.uuid);
  });
  saves.save(note("a", "x"));
  saves.save(note("b", "y"));
  EXPECT_FALSE(saves.flush());
  refuse = false;
  EXPECT_TRUE(saves.flush());
  EXPECT_EQ(stored, (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(saves.pendingText("a"));
}

// The window's connection never waits for another program's write lock: the
// save fails at once as "locked", stays pending, and lands once the lock goes.
TEST(PendingSaves, WindowStoreNeverWaitsForALockAndLandsAfterIt) {
  penwick::testing::TempDataHome home;
  {
    NotesProvider store(NotesProvider::immediate());
    ASSERT_TRUE(store.isOpen());
    Note n = store.addNote();

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((dataDir() / "default.sqlite").c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    PendingSaves saves([&](const Note& note) { store.updateNote(note); });
    n.text = "typed while locked";
    saves.save(n);
    EXPECT_TRUE(saves.isPending());
    EXPECT_EQ(saves.notice().toStdString(), "Not saved yet: the journal is locked by another program — retrying");
    try {
      store.updateNote(n);
      ADD_FAILURE() << "the write went through a held lock";
    } catch (const StoreError& e) {
      EXPECT_EQ(e.code(), SQLITE_BUSY);
    }
    runEventsFor(100);
    EXPECT_TRUE(saves.isPending());

    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    for (int i = 0; i < 300 && saves.isPending(); ++i) runEventsFor(10);
    EXPECT_FALSE(saves.isPending());
    EXPECT_EQ(store.find(n.uuid)->text, "typed while locked");
  }
  NotesProvider again(NotesProvider::immediate());
  ASSERT_EQ(again.rows().size(), 1u);
  EXPECT_EQ(again.find(again.rows()[0].uuid)->text, "typed while locked");
}

// A refused window save raises a flag (a shared lock on a file beside the
// journal) that batch writers pause for; it comes down when the save lands.
TEST(PendingSaves, RefusedWindowSaveAsksBatchWritersToPause) {
  penwick::testing::TempDataHome home;
  {
    NotesProvider window(NotesProvider::immediate());
    NotesProvider batch(NotesProvider::immediate());
    batch.setLockPolicy(SqliteDb::LockPolicy::kWaitAndYield);
    Note n = window.addNote();
    const std::string flag = (dataDir() / "default.sqlite").string() + "-writer-waiting";
    auto raised = [&flag] {
      int fd = ::open(flag.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) return false;
      bool taken = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
      ::close(fd);
      return taken;
    };
    EXPECT_FALSE(raised());

    sqlite3* held = nullptr;
    ASSERT_EQ(sqlite3_open((dataDir() / "default.sqlite").c_str(), &held), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(held, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    n.text = "mine";
    EXPECT_THROW(window.updateNote(n), StoreError);
    EXPECT_TRUE(raised());
    sqlite3_exec(held, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(held);

    // The batch writer still gets its work done while the flag is up.
    batch.addNote();
    EXPECT_TRUE(raised());
    window.updateNote(n);
    EXPECT_FALSE(raised());
    EXPECT_EQ(fs::status(flag).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  }
}

// A store that never waits (a window's) marks the journal as shared for as
// long as it keeps that policy: penwick-cli import then keeps its batches short.
TEST(PendingSaves, AWindowsStoreMarksTheJournalAsSharedWhileItIsOpen) {
  penwick::testing::TempDataHome home;
  const fs::path journal = dataDir() / "default.sqlite";
  NotesProvider batch(NotesProvider::immediate());
  batch.setLockPolicy(SqliteDb::LockPolicy::kWaitAndYield);
  EXPECT_FALSE(windowShares(journal));
  {
    NotesProvider window(NotesProvider::immediate());
    EXPECT_TRUE(windowShares(journal));
    window.setLockPolicy(SqliteDb::LockPolicy::kWaitAndYield);
    EXPECT_FALSE(windowShares(journal));
    window.setLockPolicy(SqliteDb::LockPolicy::kNeverWait);
    EXPECT_TRUE(windowShares(journal));
  }
  EXPECT_FALSE(windowShares(journal));
}
