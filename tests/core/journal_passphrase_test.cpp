// SPDX-License-Identifier: GPL-3.0-or-later
// A journal locked with a passphrase: everything comes back as it was, nothing
// readable is left on the disk, a changed byte is caught, only the right
// secrets open it, and no key stays in memory after it is locked again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sodium.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/file_reading.h"
#include "base/paths.h"
#include "crypto/journal_envelope.h"
#include "crypto/keyring.h"
#include "crypto/recovery_code.h"
#include "journal_files/csv_importer.h"
#include "models/labels.h"
#include "provider/journal_backup.h"
#include "provider/journal_passphrase.h"
#include "provider/journal_restore.h"
#include "provider/note_search.h"
#include "provider/notes_provider.h"
#include "store_support.h"
#include "test_support.h"

using namespace penwick;
namespace fs = std::filesystem;

namespace {

// Argon2id at its cheapest: these tests are about the lock, not its cost.
const crypto::KdfParams kCheap{1, 8192};

// A string literal stays in the program's own memory for the whole run, so the memory test at the
// end builds its passphrase from random bytes instead of calling this.
SecretBytes secret(const char* text) { return SecretBytes::copyOf(text); }

// Words no other file on this machine holds: a fresh stem each run.
std::vector<std::string> freshWords(std::size_t count) {
  std::random_device device;
  std::mt19937_64 rng(device());
  std::vector<std::string> words;
  for (std::size_t i = 0; i < count; ++i) {
    // Ten random letters after the stem give 26^10 possible words. They are all lower case, so a
    // search index that folds case would still store them byte for byte.
    std::string w = "zq";
    for (int c = 0; c < 10; ++c) w += static_cast<char>('a' + rng() % 26);
    words.push_back(w);
  }
  return words;
}

Note noteWith(int i, const std::string& text) {
  Note n;
  n.uuid = "note-" + std::to_string(i);
  // Notes lie one minute apart, so no two share a time. The LL suffix keeps the product in 64
  // bits: note 9999 is 599,940,000,000 microseconds past the base, too much for a 32-bit int.
  n.createdAt = DateTime(std::chrono::microseconds(1'700'000'000'000'000LL + i * 60'000'000LL));
  n.updatedAt = n.createdAt;
  n.text = text;
  return n;
}

// Each test gets a fresh fixture, and the helpers open a store of their own and close it on
// return. That matters because a lock is refused while another connection has the journal in use.
class JournalPassphraseTest : public ::testing::Test {
 protected:
  // The keys belong to the process, not to a store or a fixture, so a journal left unlocked would
  // otherwise carry its key into the next test.
  void TearDown() override { forgetJournalKeys(); }

  fs::path journal() const { return dataDir() / "default.sqlite"; }

  // A journal of `texts`, one note each; the store is closed after.
  void makeJournal(const std::vector<std::string>& texts) {
    NotesProvider store(NotesProvider::immediate());
    // A failed ASSERT returns from this helper only; the calling test goes on.
    ASSERT_TRUE(store.isOpen()) << store.openError().value_or("");
    for (std::size_t i = 0; i < texts.size(); ++i) store.restoreNote(noteWith(static_cast<int>(i), texts[i]));
  }

  // The texts of the stored notes, or the store's reason when it cannot open.
  std::map<std::string, std::string> storedTexts() {
    // A new store on each call means the answer comes from the files as they now stand, and shows
    // whether the keys held at this moment open them.
    NotesProvider store(NotesProvider::immediate());
    std::map<std::string, std::string> texts;
    // A refusal is returned as data, under the key "error", so a test can compare notes and
    // reasons with the same map equality.
    if (!store.isOpen()) return {{"error", store.openErrorInWords()}};
    for (const Note& n : penwick::testing::storedNotes(store)) texts[n.uuid] = n.text;
    return texts;
  }

  // A member is destroyed after TearDown has run, so the keys are forgotten while the data home
  // still exists.
  penwick::testing::TempDataHome home;
};

TEST_F(JournalPassphraseTest, TenThousandNotesComeBackEqualAfterLockingAndUnlocking) {
  std::vector<Note> written;
  // One word, two words, empty text with an emotion, and a word with a sentiment but no emotion:
  // each goes through a different mix of the filter's fields.
  std::vector<NoteFilter> searches = {{"morning"}, {"rain walk"}, {"", "joy"}, {"tea", std::nullopt, "NEGATIVE"}};
  std::vector<std::vector<std::string>> before;
  {
    // The block closes this store before the passphrase is set, as an open connection would make
    // setPassphrase fail.
    NotesProvider store(NotesProvider::immediate());
    ASSERT_TRUE(store.isOpen());
    // The last two words hold multi-byte UTF-8, so the round trip covers more than ASCII.
    const char* words[] = {"morning", "rain", "walk", "tea", "letter", "garden", "café", "日記"};
    // The fixed seed gives the same sequence of draws in each run, so a failure can be repeated.
    std::mt19937 rng(29);
    for (int i = 0; i < 10000; ++i) {
      Note n = noteWith(i, std::string(words[rng() % 8]) + " " + words[rng() % 8] + " entry " + std::to_string(i));
      n.emotionLabel = kEmotionLabels[rng() % 6];
      n.emotionScore = (rng() % 1000) / 1000.0;
      n.sentimentLabel = rng() % 2 ? "POSITIVE" : "NEGATIVE";
      n.sentimentScore = (rng() % 1000) / 1000.0;
      // These two labels are set on some notes and left unset on the rest, so both states must
      // survive; notes 0 and 77 carry both.
      if (i % 7 == 0) n.actualEmotionLabel = "love";
      if (i % 11 == 0) n.actualSentimentLabel = "NEGATIVE";
      store.restoreNote(n);
      written.push_back(n);
    }
    // The answers are kept in the order the store gave them, and the later comparison of vectors
    // fails on a changed order as well as on a missing note.
    for (const auto& f : searches) {
      std::vector<std::string> uuids;
      for (const NoteSummary& n : store.rows(f)) uuids.push_back(n.uuid);
      before.push_back(uuids);
    }
  }

  const SecretBytes code = setPassphrase(journal(), secret("correct horse"), kCheap);
  // Setting a passphrase leaves the key in memory, so it has to be dropped before the journal
  // counts as locked.
  forgetJournalKeys();
  EXPECT_EQ(journalLock(journal()), JournalLock::Locked);
  EXPECT_EQ(storedTexts(), (std::map<std::string, std::string>{{"error", "the journal is locked with a passphrase"}}));

  unlockJournal(journal(), secret("correct horse"));
  NotesProvider store(NotesProvider::immediate());
  ASSERT_TRUE(store.isOpen()) << store.openError().value_or("");
  // The loop below looks up only notes that were written; the equal count is what rules out extra
  // ones.
  ASSERT_EQ(store.rows().size(), written.size());
  for (const Note& n : written) {
    std::optional<Note> stored = store.find(n.uuid);
    ASSERT_TRUE(stored) << n.uuid;
    EXPECT_EQ(*stored, n) << n.uuid;
  }
  for (std::size_t i = 0; i < searches.size(); ++i) {
    std::vector<std::string> uuids;
    for (const NoteSummary& n : store.rows(searches[i])) uuids.push_back(n.uuid);
    EXPECT_EQ(uuids, before[i]) << "search " << i;
    // Two empty answers would also be equal, so each search has to match something for the
    // comparison to mean anything.
    EXPECT_FALSE(uuids.empty());
  }
}

// Every file under `roots` changed since `since` (regular, readable) that
// holds one of `words`, as "file: word".
std::vector<std::string> filesHolding(const std::vector<fs::path>& roots, fs::file_time_type since,
                                      const std::vector<std::string>& words) {
  std::vector<std::string> found;
  for (const fs::path& root : roots) {
    std::error_code ec;
    // With an error code instead of exceptions, a root that cannot be opened gives the end
    // iterator and is passed over.
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (ec) break;
      std::error_code e;
      // A file that vanishes during the walk is skipped too: on error its size reads as the
      // largest possible value, which is over the limit. Files above 64 MiB are not searched.
      if (!it->is_regular_file(e) || it->last_write_time(e) < since || it->file_size(e) > (64u << 20)) continue;
      std::ifstream in(it->path(), std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // Each pair of file and word gives its own entry, so two words that both stand in two files
      // make four.
      for (const auto& w : words)
        if (bytes.find(w) != std::string::npos) found.push_back(it->path().string() + ": " + w);
    }
  }
  return found;
}

TEST_F(JournalPassphraseTest, NoWordOfANoteIsLeftReadableOnTheDisk) {
  // File systems may record times more coarsely than the clock reads them; the two seconds keep
  // files written at the very start inside the search.
  const auto since = fs::file_time_type::clock::now() - std::chrono::seconds(2);
  // The words are shared out by how they reach the journal: 0 to 19 in notes written before the
  // lock, 20 to 29 typed, 30 to 39 imported. A word found on the disk therefore tells which path
  // left it there.
  const std::vector<std::string> words = freshWords(40);
  penwick::testing::TempDir runtime;
  // The runtime folder is redirected to an empty one of the test's own, which is then searched
  // along with the data and temporary folders.
  penwick::testing::ScopedEnv runtimeDir("XDG_RUNTIME_DIR", runtime.path().string());

  std::vector<std::string> texts;
  for (int i = 0; i < 10; ++i) texts.push_back(words[i] + " and " + words[i + 10] + " in a note");
  makeJournal(texts);
  setPassphrase(journal(), secret("a long passphrase"), kCheap);
  forgetJournalKeys();

  // A session: typing, searching, importing, backing up.
  unlockJournal(journal(), secret("a long passphrase"));
  {
    NotesProvider store(NotesProvider::immediate());
    ASSERT_TRUE(store.isOpen());
    Note n = store.addNote();
    for (int i = 20; i < 30; ++i) {
      // The note is saved after every word, so ten growing versions of the same text pass through
      // the journal and whatever it writes beside it.
      n.text += words[i] + " ";
      store.updateNote(n);
    }
    EXPECT_EQ(store.rows({words[3]}).size(), 1u);
    // A prefix of six characters is the stem and four random letters, enough to pick out one note
    // and to show that search matches the start of a word.
    EXPECT_EQ(store.rows({words[25].substr(0, 6)}).size(), 1u);

    // The import file is the user's own; it sits outside the folders searched.
    const fs::path csv = fs::path(PENWICK_BINARY_DIR) / ("import-" + words[0] + ".csv");
    {
      // The stream has to be closed by the end of this block, or the importer could read a file
      // whose last rows are still in the buffer.
      std::ofstream out(csv);
      out << "uuid,date,text,modifiedDate\n";
      for (int i = 30; i < 40; ++i) out << "imported-" << i << ",2024-03-01T10:00:00Z," << words[i] << ",2024-03-01T10:00:00Z\n";
    }
    // The importer hands each row to this callback, which does the storing; it refers to the
    // store, so the store must outlive the import.
    CSVImporter importer([&store](const Dict& row, const std::vector<std::string>& columns) {
      store.upsertFromDict(row, columns);
    });
    importer.importRows(*importer.readCsvSync(csv.string()), [](double) {});
    fs::remove(csv);
    EXPECT_EQ(store.rows({words[35]}).size(), 1u);

    // Both backups are made while the store is still open, as in a running session, and both land
    // in a folder that is searched below.
    dailyBackup(journal(), backupDir(dataDir()), localToday());
    backupDatabase(journal(), backupDir(dataDir()) / "by-hand.sqlite");
  }
  // The search index holds the words folded: in lower case, as they are here.
  const auto found = filesHolding({dataDir(), fs::temp_directory_path(), runtime.path()}, since, words);
  EXPECT_EQ(found, std::vector<std::string>{});
  // Without this, a backup that was never written would pass the search for readable words just as
  // well.
  EXPECT_TRUE(fs::exists(backupDir(dataDir()) / "by-hand.sqlite"));

  // And the words are there for the passphrase.
  std::set<std::string> texts2;
  // No unlock is needed here, as the key from the session is still held. The set looks for a whole
  // text, and an imported note's text is exactly its one word.
  for (const auto& [uuid, text] : storedTexts()) texts2.insert(text);
  EXPECT_TRUE(texts2.contains(words[35]));
}

// Backups taken while the journal was plain hold every note in the clear: the
// lock seals them with the journal's key, and they open with its passphrase.
TEST_F(JournalPassphraseTest, BackupsTakenBeforeTheLockAreLockedWithIt) {
  const std::vector<std::string> words = freshWords(2);
  makeJournal({words[0] + " in the first note", words[1] + " in the second"});
  const fs::path folder = backupDir(dataDir());
  const fs::path daily = dailyBackup(journal(), folder, localToday()).value();
  const fs::path kept = folder / "default-before-restore-20260301-101010.sqlite";
  backupDatabase(journal(), kept);
  // Two files with two words each make four entries. This shows that the search does find plain
  // notes, so the empty result after the lock is no accident; the minimum time lets in files of
  // any age.
  ASSERT_EQ(filesHolding({folder}, fs::file_time_type::min(), words).size(), 4u);

  setPassphrase(journal(), secret("a long passphrase"), kCheap);
  EXPECT_EQ(filesHolding({folder}, fs::file_time_type::min(), words), std::vector<std::string>{});
  forgetJournalKeys();
  for (const fs::path& backup : {daily, kept}) EXPECT_EQ(journalLock(backup), JournalLock::Locked) << backup;
  // Only the journal is unlocked; the backups are never given the passphrase, so they must open
  // with the journal's key.
  unlockJournal(journal(), secret("a long passphrase"));
  for (const fs::path& backup : {daily, kept}) EXPECT_EQ(checkBackup(backup), 2) << backup;
}

TEST_F(JournalPassphraseTest, OnlyTheRightSecretsOpenTheJournal) {
  makeJournal({"the first note", "the second note"});
  // The secrets are replaced one at a time, and after each change both the old and the new one are
  // tried, so a secret that outlives its replacement is caught.
  SecretBytes code = setPassphrase(journal(), secret("first passphrase"), kCheap);
  ASSERT_EQ(code.size(), crypto::kRecoveryCodeLength);
  forgetJournalKeys();
  // The view points into a temporary that is gone at the end of this statement, so its characters
  // are copied into a string at once.
  const std::string grouped(crypto::groupedRecoveryCode(code).view());
  std::string lower = grouped;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return static_cast<char>(std::tolower(c)); });

  // A passphrase is matched exactly, down to the case of one letter, while the recovery code below
  // is accepted in lower case.
  EXPECT_THROW(unlockJournal(journal(), secret("First passphrase")), WrongSecret);
  EXPECT_THROW(unlockJournal(journal(), secret("")), WrongSecret);
  EXPECT_THROW(unlockWithRecoveryCode(journal(), secret("AAAA-AAAA-AAAA-AAAA-AAAA-AAAA")), WrongSecret);
  EXPECT_THROW(unlockWithRecoveryCode(journal(), secret("not a code")), WrongSecret);
  // Failed attempts must not leave a key behind, so the state is checked before the first good
  // secret is tried.
  EXPECT_EQ(journalLock(journal()), JournalLock::Locked);
  // The code as shown, or typed in lower case with spaces.
  EXPECT_NO_THROW(unlockWithRecoveryCode(journal(), secret(lower.c_str())));
  EXPECT_EQ(journalLock(journal()), JournalLock::Unlocked);
  forgetJournalKeys();

  // The flag says what the second argument is: false for the old passphrase, true for the recovery
  // code, as used further down. The change works with no key in memory, since the old secret
  // itself opens the journal.
  changePassphrase(journal(), secret("first passphrase"), false, secret("second passphrase"), kCheap);
  EXPECT_THROW(unlockJournal(journal(), secret("first passphrase")), WrongSecret);
  EXPECT_NO_THROW(unlockJournal(journal(), secret("second passphrase")));
  // A change of passphrase leaves the recovery code valid; only renewRecoveryCode replaces it.
  EXPECT_NO_THROW(unlockWithRecoveryCode(journal(), code));
  forgetJournalKeys();

  // The recovery code stands in for a forgotten passphrase.
  changePassphrase(journal(), code, true, secret("third passphrase"), kCheap);
  EXPECT_THROW(unlockJournal(journal(), secret("second passphrase")), WrongSecret);
  const SecretBytes newCode = renewRecoveryCode(journal(), secret("third passphrase"), kCheap);
  EXPECT_THROW(unlockWithRecoveryCode(journal(), code), WrongSecret);
  EXPECT_NO_THROW(unlockWithRecoveryCode(journal(), newCode));
  EXPECT_EQ(storedTexts().size(), 2u);
  forgetJournalKeys();

  EXPECT_THROW(removePassphrase(journal(), secret("second passphrase")), WrongSecret);
  removePassphrase(journal(), secret("third passphrase"));
  EXPECT_EQ(journalLock(journal()), JournalLock::Plain);
  // A plain SQLite file starts with these 16 bytes, the last of them a NUL. The explicit length
  // keeps that NUL, which a string built from the literal alone would drop.
  EXPECT_EQ(readFile(journal()).substr(0, 16), std::string("SQLite format 3\0", 16));
  // The keys were forgotten before the removal, so these notes are read from a journal that needs
  // none.
  const auto texts = storedTexts();
  EXPECT_EQ(texts, (std::map<std::string, std::string>{{"note-0", "the first note"}, {"note-1", "the second note"}}));
  EXPECT_FALSE(fs::exists(rekeyPath(journal())));
}

TEST_F(JournalPassphraseTest, ALockOrRemovalWaitsForNoOtherConnection) {
  makeJournal({"a note"});
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(journal().c_str(), &other), SQLITE_OK);
  // SQLite may put off touching the file until the first statement, so a query is run to make the
  // connection really use the journal.
  ASSERT_EQ(sqlite3_exec(other, "SELECT count(*) FROM Note", nullptr, nullptr, nullptr), SQLITE_OK);
  const std::string error = penwick::testing::errorOf([&] { setPassphrase(journal(), secret("pass"), kCheap); });
  EXPECT_NE(error.find("in use by another program"), std::string::npos) << error;
  sqlite3_close(other);
  // The refusal must come before anything is changed: the journal is still plain and its note
  // still there.
  EXPECT_EQ(journalLock(journal()), JournalLock::Plain);
  EXPECT_EQ(storedTexts().size(), 1u);
}

TEST_F(JournalPassphraseTest, AChangeCutOffHalfWayKeepsTheOldPassphrase) {
  makeJournal({"a note"});
  setPassphrase(journal(), secret("old"), kCheap);
  // The envelope is the head of the file, before the first page, and the passphrase change is
  // undone and damaged there alone; the pages are left as they are.
  const std::string before = readFile(journal()).substr(0, crypto::kEnvelopeSize);
  changePassphrase(journal(), secret("old"), false, secret("new"), kCheap);
  std::string after = readFile(journal()).substr(0, crypto::kEnvelopeSize);
  // The new slot torn as a power cut could tear it; the old one still there.
  std::string torn = after;
  // Bytes that were not zero before the change get their old value back; the others stay as the
  // change left them.
  for (std::size_t i = 1024; i < 2048; ++i)
    if (before[i] != 0) torn[i] = before[i];
  // One flipped bit at byte 2148 is enough to make the new passphrase fail, while the old one has
  // to go on working.
  torn[2048 + 100] ^= 1;
  {
    // Opening for both reading and writing keeps the rest of the file; an output stream alone
    // would empty it and lose the pages.
    std::fstream f(journal(), std::ios::in | std::ios::out | std::ios::binary);
    f.write(torn.data(), static_cast<std::streamsize>(torn.size()));
  }
  forgetJournalKeys();
  EXPECT_THROW(unlockJournal(journal(), secret("new")), WrongSecret);
  EXPECT_NO_THROW(unlockJournal(journal(), secret("old")));
  EXPECT_EQ(storedTexts().size(), 1u);
}

TEST_F(JournalPassphraseTest, BytesKeptBesideALockedJournalAreSealedWithItsKey) {
  makeJournal({"a note"});
  const std::string text = "typed text that could not be saved";
  // Without a passphrase there is no key to seal with, so the text comes back unchanged.
  EXPECT_EQ(sealBeside(journal(), text), text) << "a plain journal's stay plain";
  setPassphrase(journal(), secret("pass"), kCheap);
  const std::string sealed = sealBeside(journal(), text);
  EXPECT_EQ(sealed.find("typed text"), std::string::npos);
  EXPECT_EQ(openBeside(sealed), text);
  // Text that was never sealed passes through as it is, so a caller need not know whether the
  // journal was locked when the bytes were kept.
  EXPECT_EQ(openBeside(text), text);
  std::string changed = sealed;
  // One changed bit must give an error rather than altered text. With the key gone the same call
  // reports a lock instead, so the two causes can be told apart.
  changed[changed.size() / 2] ^= 1;
  EXPECT_NE(penwick::testing::errorOf([&] { openBeside(changed); }).find("damaged"), std::string::npos);
  forgetJournalKeys();
  EXPECT_NE(penwick::testing::errorOf([&] { openBeside(sealed); }).find("locked"), std::string::npos);
}

// ---- tampering ----

void flipByte(const fs::path& file, std::int64_t at) {
  std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
  f.seekg(at);
  char c = 0;
  f.read(&c, 1);
  c = static_cast<char>(c ^ 0x20);
  // Reading moved the position that a file stream shares between reads and writes, so it is set
  // back before the changed byte is written. The XOR always alters the byte, whatever its value.
  f.seekp(at);
  f.write(&c, 1);
}

void swapBlocks(const fs::path& file, std::int64_t a, std::int64_t b, std::size_t size) {
  std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
  // Both blocks are read before either is written, since the first write would otherwise destroy
  // what the second needs. The blocks must not overlap.
  std::string x(size, 0), y(size, 0);
  f.seekg(a);
  f.read(x.data(), static_cast<std::streamsize>(size));
  f.seekg(b);
  f.read(y.data(), static_cast<std::streamsize>(size));
  f.seekp(a);
  f.write(y.data(), static_cast<std::streamsize>(size));
  f.seekp(b);
  f.write(x.data(), static_cast<std::streamsize>(size));
}

// Page offsets are multiples of this, counted from the end of the envelope: page 1 starts right
// after it and page 2 starts 4096 bytes later.
constexpr std::int64_t kPage = 4096;
// Where page `n` (from 1) of a locked file starts.
std::int64_t pageAt(int n) { return crypto::kEnvelopeSize + (n - 1) * kPage; }
// Where the page of log frame `n` (from 0) starts.
std::int64_t framePageAt(int n) { return 32 + n * (24 + kPage) + 24; }

TEST_F(JournalPassphraseTest, AChangedOrMovedPageIsDamageNeverData) {
  std::vector<std::string> texts;
  // 300 notes of more than 300 bytes come to over 92,000 bytes of text, about 22 pages of 4096, so
  // there are separate first, middle and last pages to harm.
  for (int i = 0; i < 300; ++i) texts.push_back("note " + std::to_string(i) + std::string(300, 'x'));
  makeJournal(texts);
  setPassphrase(journal(), secret("pass"), kCheap);
  const std::string pristine = readFile(journal());
  const int pages = static_cast<int>((pristine.size() - crypto::kEnvelopeSize) / kPage);
  ASSERT_GT(pages, 20);

  struct Case {
    const char* what;
    std::function<void(const fs::path&)> harm;
  };
  // The harms reach different parts: page contents, the nonce and tag at a page's end, and the
  // envelope. The swap changes no byte within either page, so it is caught only if a page is tied
  // to its place.
  const std::vector<Case> cases = {
      {"a byte of page 1", [](const fs::path& f) { flipByte(f, pageAt(1) + 200); }},
      {"a byte of the last page", [&](const fs::path& f) { flipByte(f, pageAt(pages) + 1000); }},
      {"a nonce", [&](const fs::path& f) { flipByte(f, pageAt(pages / 2) + kPage - 30); }},
      {"a tag", [&](const fs::path& f) { flipByte(f, pageAt(pages / 2) + kPage - 1); }},
      {"two pages swapped", [&](const fs::path& f) { swapBlocks(f, pageAt(2), pageAt(pages - 1), kPage); }},
      {"the file id", [](const fs::path& f) { flipByte(f, 45); }},
  };
  for (const Case& c : cases) {
    {
      // Every case starts from the untouched bytes, so harms do not add up, and the block closes
      // the stream before the file is harmed.
      std::ofstream out(journal(), std::ios::binary | std::ios::trunc);
      out << pristine;
    }
    c.harm(journal());
    // The store reads every note as it opens; an integrity check reads every page.
    const auto texts = storedTexts();
    sqlite3* db = nullptr;
    int rc = sqlite3_open(journal().c_str(), &db);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, "PRAGMA integrity_check", nullptr, nullptr, nullptr);
    // The extended code has to be read before the connection is closed, as it belongs to that
    // connection.
    const int extended = sqlite3_extended_errcode(db);
    sqlite3_close(db);
    // Either sign of damage is enough: the store refuses to open, or the check stops with a data
    // or corruption error. A page that the store does not read on opening shows up only in the
    // second.
    EXPECT_TRUE((texts.size() == 1 && texts.begin()->second == "the journal file is damaged") ||
                (rc != SQLITE_OK && (extended == SQLITE_IOERR_DATA || extended == SQLITE_CORRUPT)))
        << c.what << ": " << texts.size() << " notes read, integrity check " << extended;
    // What is read is never the changed bytes taken as notes.
    for (const auto& [uuid, text] : texts)
      if (uuid != "error") {
        // Every note was written with this beginning, so a text that starts otherwise would be
        // harmed bytes passed off as a note.
        EXPECT_EQ(text.substr(0, 5), "note ") << c.what;
      }
  }
}

// A journal whose log holds the last saves, as a killed program leaves it.
void leaveLogBehind(int saves) {
  // The child inherits the parent's memory, keys included, so it opens the locked journal without
  // a passphrase. It must leave by _exit on every path, or it would go on running the tests as a
  // second process.
  pid_t child = fork();
  if (child == 0) {
    NotesProvider store(NotesProvider::immediate());
    if (!store.isOpen()) _exit(3);
    // Numbering from 1000 keeps these notes from replacing those the test wrote, which count from
    // 0.
    for (int i = 0; i < saves; ++i) store.restoreNote(noteWith(1000 + i, "saved " + std::to_string(i)));
    _exit(0);  // no clean close: the log stays
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(JournalPassphraseTest, AChangedFrameOfTheLogIsDamageUnlessItIsTheLastWord) {
  makeJournal({"note zero"});
  setPassphrase(journal(), secret("pass"), kCheap);
  leaveLogBehind(5);
  const fs::path wal = journal().string() + "-wal";
  ASSERT_TRUE(fs::exists(wal));
  const std::string journalBytes = readFile(journal()), walBytes = readFile(wal);
  // The log has a 32-byte header, then frames of a 24-byte header and one page, 4120 bytes each.
  // Five frames make 20,632 bytes, and (20,632 - 32) / 4120 gives 5 again.
  const int frames = static_cast<int>((walBytes.size() - 32) / (24 + kPage));
  ASSERT_GE(frames, 5);
  // Closing the last connection normally moves the log into the journal and deletes it, so each
  // trial needs both files put back. The shared-memory file indexes the log and is removed so that
  // SQLite builds it anew.
  auto restore = [&] {
    std::ofstream(journal(), std::ios::binary | std::ios::trunc) << journalBytes;
    std::ofstream(wal, std::ios::binary | std::ios::trunc) << walBytes;
    fs::remove(journal().string() + "-shm");
  };
  restore();
  // One note from the journal and five from the log.
  EXPECT_EQ(storedTexts().size(), 6u) << "the log as left";

  restore();
  // The page of frame 0 starts at byte 56, so byte 556 is changed. Sound frames follow it, so this
  // cannot pass for the end of the log, and dropping the saves silently would be wrong.
  flipByte(wal, framePageAt(0) + 500);
  EXPECT_EQ(storedTexts(), (std::map<std::string, std::string>{{"error", "the journal file is damaged"}}));

  // The last frame torn (by a power cut, or by hand): the log ends before it,
  // as SQLite ends a log at a frame whose checksum fails.
  restore();
  flipByte(wal, framePageAt(frames - 1) + 500);
  const auto texts = storedTexts();
  // The first note and saves 1000 to 1003 remain; only the save in the torn frame is lost.
  EXPECT_EQ(texts.size(), 5u);
  EXPECT_FALSE(texts.contains("error"));
  EXPECT_FALSE(texts.contains("note-1004"));
}

TEST_F(JournalPassphraseTest, ABackupIsSealedWithTheSameKeyAndChecked) {
  makeJournal({"kept in the backup"});
  setPassphrase(journal(), secret("pass"), kCheap);
  const fs::path copy = dataDir() / "copy.sqlite";
  backupDatabase(journal(), copy);
  EXPECT_EQ(readFile(copy).find("kept in the backup"), std::string::npos);
  EXPECT_TRUE(crypto::readEnvelope(copy).has_value());
  // The copy shares the journal's key but has a file id of its own.
  EXPECT_NE(crypto::readEnvelope(copy)->fileId, crypto::readEnvelope(journal())->fileId);

  // Restored in place of the journal, it opens with the same passphrase.
  forgetJournalKeys();
  const std::string journalBytes = readFile(journal());
  fs::copy_file(copy, journal(), fs::copy_options::overwrite_existing);
  EXPECT_EQ(storedTexts(), (std::map<std::string, std::string>{{"error", "the journal is locked with a passphrase"}}));
  unlockJournal(journal(), secret("pass"));
  EXPECT_EQ(storedTexts(), (std::map<std::string, std::string>{{"note-0", "kept in the backup"}}));

  // A changed byte in a backup is damage too.
  flipByte(journal(), pageAt(2) + 64);
  EXPECT_EQ(storedTexts(), (std::map<std::string, std::string>{{"error", "the journal file is damaged"}}));
  // And a locked journal is not copied without its key.
  forgetJournalKeys();
  // The sound bytes are put back first, so the refusal that follows comes from the lock and not
  // from the byte changed above.
  std::ofstream(journal(), std::ios::binary | std::ios::trunc) << journalBytes;
  EXPECT_NE(penwick::testing::errorOf([&] { backupDatabase(journal(), dataDir() / "again.sqlite"); })
                .find("locked with a passphrase"),
            std::string::npos);
}

// ---- memory ----

// Where in this process's readable memory `pattern ^ mask` appears, skipping
// the scan's own buffer; the pattern itself is never held in the clear.
std::vector<std::uintptr_t> memoryHolding(const std::vector<std::uint8_t>& masked, std::uint8_t mask) {
  std::vector<std::uintptr_t> found;
  constexpr std::size_t kChunk = 1 << 20;
  auto* buffer = static_cast<std::uint8_t*>(
      mmap(nullptr, kChunk + 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  const auto own = reinterpret_cast<std::uintptr_t>(buffer);
  std::ifstream maps("/proc/self/maps");
  // This file gives the process's memory with the address as the offset, and an unreadable page
  // makes the read fail instead of crashing the test.
  const int mem = ::open("/proc/self/mem", O_RDONLY);
  std::string line;
  std::vector<std::pair<std::uintptr_t, std::uintptr_t>> regions;
  while (std::getline(maps, line)) {
    std::uintptr_t from = 0, to = 0;
    char perms[5] = {};
    if (std::sscanf(line.c_str(), "%lx-%lx %4s", &from, &to, perms) != 3 || perms[0] != 'r') continue;
    if (line.find("[vvar]") != std::string::npos || line.find("[vsyscall]") != std::string::npos) continue;
    if (from <= own && own < to) continue;
    regions.emplace_back(from, to);
  }
  for (auto [from, to] : regions) {
    for (std::uintptr_t at = from; at < to; at += kChunk) {
      // Each read runs past its chunk by the pattern's length, so a key lying across a boundary is
      // still seen whole. For 32 bytes that is 1,048,608 bytes; the buffer's spare 4096 bytes are
      // the limit for the pattern.
      const std::size_t want = std::min<std::uintptr_t>(kChunk + masked.size(), to - at);
      const ssize_t got = ::pread(mem, buffer, want, static_cast<off_t>(at));
      if (got <= 0) break;
      for (std::size_t i = 0; i + masked.size() <= static_cast<std::size_t>(got); ++i) {
        // The pattern is unmasked one byte at a time during the comparison, so the scan never
        // makes the copy it is looking for.
        std::size_t k = 0;
        while (k < masked.size() && buffer[i + k] == static_cast<std::uint8_t>(masked[k] ^ mask)) ++k;
        if (k == masked.size()) found.push_back(at + i);
      }
    }
  }
  ::close(mem);
  // The buffer held copies of whatever was scanned, keys among them, so it is wiped before its
  // pages are given back.
  sodium_memzero(buffer, kChunk + 4096);
  munmap(buffer, kChunk + 4096);
  return found;
}

std::vector<std::uint8_t> masked(const SecretBytes& s, std::uint8_t mask) {
  std::vector<std::uint8_t> out(s.size());
  // XOR with the same mask undoes itself: 'a' (0x61) becomes 0xC4 under 0xA5, and back. The result
  // can sit in an ordinary vector without being a match for the scan.
  for (std::size_t i = 0; i < s.size(); ++i) out[i] = s.data()[i] ^ mask;
  return out;
}

TEST_F(JournalPassphraseTest, NoKeyOrPassphraseStaysInMemoryAfterLocking) {
  constexpr std::uint8_t kMask = 0xA5;
  makeJournal({"a note to read"});
  std::vector<std::uint8_t> passphrase, dataKey;
  {
    // Random letters: nothing else in the process looks like them.
    SecretBytes phrase(32);
    randombytes_buf(phrase.data(), phrase.size());
    // Each byte is folded to a lower-case letter: 200 % 26 is 18, which gives 's'.
    for (std::size_t i = 0; i < phrase.size(); ++i) phrase.data()[i] = 'a' + phrase.data()[i] % 26;
    passphrase = masked(phrase, kMask);
    setPassphrase(journal(), phrase, kCheap);
    auto envelope = crypto::readEnvelope(journal());
    // The unwrapped key is a temporary that ends with this statement; only its masked form is kept
    // for the scans.
    dataKey = masked(*crypto::unwrapKey(*envelope, envelope->passphrase, phrase), kMask);
    forgetJournalKeys();

    // The journal is opened afresh, so the key scanned for is one that came from unlocking. The
    // phrase itself is destroyed at the end of this block, before any scan.
    unlockJournal(journal(), phrase);
  }
  {
    NotesProvider store(NotesProvider::immediate());
    ASSERT_TRUE(store.isOpen());
    ASSERT_EQ(store.rows().size(), 1u);
    store.addNote();
    // This proves that the scan can find the key at all; without it, the empty results below could
    // come from a scan that sees nothing.
    EXPECT_FALSE(memoryHolding(dataKey, kMask).empty()) << "the scan finds the key while it is in use";
  }
  // The store is closed by now, so both its own copies and those held for the process must be
  // gone.
  forgetJournalKeys();
  EXPECT_EQ(memoryHolding(dataKey, kMask), std::vector<std::uintptr_t>{}) << "the data key";
  EXPECT_EQ(memoryHolding(passphrase, kMask), std::vector<std::uintptr_t>{}) << "the passphrase";
}

}  // namespace
