// SPDX-License-Identifier: GPL-3.0-or-later
// Text the journal refused when the program had to end: kept in a private
// file beside the journal, and put back at the next start without overwriting
// anything written since.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "base/clock_and_ids.h"
#include "base/file_reading.h"
#include "base/iso_date.h"
#include "provider/journal_passphrase.h"
#include "provider/notes_provider.h"
#include "provider/pending_saves.h"
#include "provider/recovery_file.h"
#include "test_support.h"

using namespace penwick;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {
// Checks that text the journal cannot take survives in a recovery file and later returns to the
// journal once. The tests block writes by holding a transaction on a second SQLite connection, let
// PendingSaves or keepRecoveredTexts fill the file, then release the lock and call
// putBackRecoveredTexts. The file's path is derived from the journal's, and its form follows the
// journal: plain without a passphrase, sealed with one. Reading needs the journal's key in the
// second case, so the order of setting, forgetting and unlocking matters.
DateTime at(const char* iso) { return *parseIsoDate(iso); }
}  // namespace

// Still refused after the grace time: kept, readable by the user alone;
// what an earlier ending kept stays beside it.
TEST(RecoveryFile, WhatTheJournalStillRefusesIsKept) {
  penwick::testing::TempDataHome home;
  NotesProvider store(NotesProvider::immediate());
  ASSERT_TRUE(store.isOpen());
  const fs::path file = recoveryPathFor(store.databasePath());
  // Written before the failed save, so it must come first when the file is read back; a save that
  // replaced the file would lose it.
  keepRecoveredTexts(file, {{"earlier", at("2024-01-01T00:00:00Z"), "kept before", at("2024-01-02T00:00:00Z")}});

  Note note = store.addNote();
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(store.databasePath().c_str(), &other), SQLITE_OK);
  // Takes SQLite's write lock at once, without changing a row, so the store's writes are refused
  // until the ROLLBACK. The note has to be added before this.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  PendingSaves saves([&](const Note& n) { store.updateNote(n); });
  // A four-byte UTF-8 character and a CRLF, to show that the file returns the text byte for byte.
  note.text = "typed while locked \xF0\x9F\x8C\x8A\r\nsecond line";
  saves.save(note);
  ASSERT_TRUE(saves.isPending());
  // Returns how many texts had to go to the file: 1 here while the lock is held, 0 below once the
  // same save succeeds.
  EXPECT_EQ(saves.flushOrKeep(file, 300), 1);
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);

  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The mask drops the file-type bits of st_mode; 0600 leaves reading and writing to the owner
  // alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::vector<RecoveredText> kept = readRecoveredTexts(file);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].uuid, "earlier");
  EXPECT_EQ(kept[1].uuid, note.uuid);
  EXPECT_EQ(kept[1].text, note.text);
  EXPECT_EQ(kept[1].createdAt, note.createdAt);

  // Landing within the grace time keeps nothing.
  PendingSaves fine([&](const Note& n) { store.updateNote(n); });
  fine.save(note);
  EXPECT_EQ(fine.flushOrKeep(file, 300), 0);
  EXPECT_EQ(readRecoveredTexts(file).size(), 2u);
}

TEST(RecoveryFile, TextGoesBackIntoItsNoteOrBesideIt) {
  penwick::testing::TempDataHome home;
  NotesProvider store(NotesProvider::immediate());
  ASSERT_TRUE(store.isOpen());
  const DateTime created = at("2024-05-01T08:00:00Z");
  // Sets the update time by hand, since whether it lies before or after the kept text's time
  // decides where that text goes.
  auto stored = [&](const char* uuid, const char* text, DateTime updated) {
    store.restoreNote(Note{uuid, created, updated, text});
  };
  // If this is 11:00, "unchanged" was last stored at 10:59 and takes the kept text.
  // "changed-since" was stored at 11:01, so its text stays and the kept one becomes a new note.
  const DateTime kept = currentDateTime() - 1h;
  stored("unchanged", "before", kept - 1min);
  stored("changed-since", "written by another program", kept + 1min);
  stored("same", "the kept text", kept - 1min);
  keepRecoveredTexts(recoveryPathFor(store.databasePath()),
                     {{"unchanged", created, "typed", kept},
                      {"changed-since", created, "typed over an older text", kept},
                      {"gone", created, "typed into a note deleted since", kept},
                      {"same", created, "the kept text", kept}});

  const PutBack put = putBackRecoveredTexts(store);
  EXPECT_EQ(put.intoTheirNotes, 1);
  // "changed-since" gets a titled copy beside it, and "gone", which has no stored note, is created
  // again under its own uuid and creation date.
  EXPECT_EQ(put.asNewNotes, 2);
  EXPECT_EQ(put.alreadyThere, 1);
  EXPECT_EQ(store.find("unchanged")->text, "typed");
  EXPECT_EQ(store.find("changed-since")->text, "written by another program");
  EXPECT_EQ(store.find("gone")->text, "typed into a note deleted since");
  EXPECT_EQ(store.find("gone")->createdAt, created);
  int copies = 0;
  // The copy's uuid is not known here, so it is found by its text among all the notes.
  store.forEachNote([](std::size_t) {}, [&](const Note& n) {
    if (n.text != "typed over an older text") return true;
    ++copies;
    EXPECT_EQ(n.title, std::string(kRecoveredTitle));
    EXPECT_EQ(n.createdAt, created);
    return true;
  });
  EXPECT_EQ(copies, 1);
  EXPECT_FALSE(fs::exists(recoveryPathFor(store.databasePath())));
  // The file was removed after the first run, so another start has nothing to put back.
  EXPECT_EQ(putBackRecoveredTexts(store).total(), 0) << "nothing twice";
}

TEST(RecoveryFile, TextTheJournalRefusesAgainStaysKept) {
  penwick::testing::TempDataHome home;
  NotesProvider store(NotesProvider::immediate());
  ASSERT_TRUE(store.isOpen());
  const fs::path file = recoveryPathFor(store.databasePath());
  keepRecoveredTexts(file, {{"a", at("2024-01-01"), "first", currentDateTime()},
                            {"b", at("2024-01-01"), "second", currentDateTime()}});
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(store.databasePath().c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  // The refusal reaches the caller as an exception and both texts stay in the file, so the next
  // attempt after the ROLLBACK can still bring them back.
  EXPECT_THROW(putBackRecoveredTexts(store), StoreError);
  EXPECT_EQ(readRecoveredTexts(file).size(), 2u);
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_EQ(putBackRecoveredTexts(store).asNewNotes, 2);
  EXPECT_FALSE(fs::exists(file));

  // A file that is not ours is set aside, never overwritten or read as text.
  penwick::testing::TempDir dir;
  // Well-formed JSON without the expected content: reading it throws, while keeping a text moves
  // it to a new name and starts a fresh file.
  const fs::path damaged = dir.write("default.sqlite-recovery", "{\"something\": 1}");
  EXPECT_THROW(readRecoveredTexts(damaged), std::runtime_error);
  keepRecoveredTexts(damaged, {{"c", at("2024-01-01"), "third", currentDateTime()}});
  EXPECT_EQ(readRecoveredTexts(damaged).size(), 1u);
  int aside = 0;
  // Adds 1 for each name with the prefix, since the bool converts to 0 or 1. Exactly one file may
  // have been set aside.
  for (const auto& e : fs::directory_iterator(dir.path()))
    aside += e.path().filename().string().starts_with("default.sqlite-recovery-damaged-");
  EXPECT_EQ(aside, 1);
}

// Beside a journal with a passphrase the file is sealed with the journal's
// key: no word of the text on the disk, unreadable without the key, changed
// bytes refused; it follows the journal when the passphrase is set and removed.
TEST(RecoveryFile, BesideALockedJournalItIsSealedAndFollowsThePassphrase) {
  penwick::testing::TempDataHome home;
  fs::path journal;
  {
    // Opened only to create the journal and learn its path; the block closes it before the
    // passphrase is set.
    NotesProvider store(NotesProvider::immediate());
    ASSERT_TRUE(store.isOpen());
    journal = store.databasePath();
  }
  const fs::path file = recoveryPathFor(journal);
  const std::string word = "zebraquill";
  auto onDisk = [&file] { return readFile(file); };
  keepRecoveredTexts(file, {{"a", at("2024-01-01"), "typed " + word, currentDateTime()}});
  // Shows that the search does find the word in a plain file; without this the later checks for
  // its absence would prove little.
  ASSERT_NE(onDisk().find(word), std::string::npos);

  const SecretBytes passphrase = SecretBytes::copyOf("a passphrase for this");
  setPassphrase(journal, passphrase, {1, 8192});
  EXPECT_EQ(onDisk().find(word), std::string::npos) << "sealed when the lock is set";
  // Adds to a file that is already sealed: the earlier text must be kept and the new one must not
  // reach the disk in plain form.
  keepRecoveredTexts(file, {{"b", at("2024-01-01"), "more " + word, currentDateTime()}});
  EXPECT_EQ(onDisk().find(word), std::string::npos);
  ASSERT_EQ(readRecoveredTexts(file).size(), 2u);
  EXPECT_EQ(readRecoveredTexts(file)[1].text, "more " + word);

  // Until now the key was held in memory since setPassphrase, which is why the reads above worked
  // without unlocking.
  forgetJournalKeys();
  EXPECT_THROW(readRecoveredTexts(file), std::runtime_error) << "not without the key";
  unlockJournal(journal, passphrase);
  std::string changed = onDisk();
  // Flips the lowest bit of the middle byte. The changed bytes go into another directory, so the
  // real file stays whole for the last step.
  changed[changed.size() / 2] ^= 1;
  penwick::testing::TempDir dir;
  EXPECT_THROW(readRecoveredTexts(dir.write("default.sqlite-recovery", changed)), std::runtime_error);

  removePassphrase(journal, passphrase);
  ASSERT_EQ(readRecoveredTexts(file).size(), 2u) << "plain again once the passphrase is gone";
  EXPECT_NE(onDisk().find(word), std::string::npos);
}
