// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <QCoreApplication>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <regex>
#include <algorithm>
#include <chrono>
#include <thread>

#include "base/file_reading.h"
#include "base/paths.h"
#include "provider/notes_provider.h"
#include "test_support.h"

using namespace penwick;
namespace fs = std::filesystem;

namespace {

// Each test gets its own XDG_DATA_HOME.
class NotesProviderTest : public ::testing::Test {
 protected:
  penwick::testing::TempDataHome home;
  const fs::path root = home.path();

  std::unique_ptr<NotesProvider> open(int* notifications = nullptr) {
    auto p = std::make_unique<NotesProvider>(NotesProvider::eventLoop());
    if (notifications) p->addListener([notifications] { ++*notifications; });
    QCoreApplication::processEvents();
    return p;
  }

  Dict result(const std::string& emotion, double emotionScore, const std::string& sentiment, double sentimentScore) {
    return {{"noteId", std::string("x")},
            {"emotionLabel", emotion},
            {"emotionScore", emotionScore},
            {"sentimentLabel", sentiment},
            {"sentimentScore", sentimentScore}};
  }

};

std::string storedText(const fs::path& db, const std::string& uuid, const char* column) {
  sqlite3* h = nullptr;
  sqlite3_open(db.c_str(), &h);
  sqlite3_stmt* s = nullptr;
  std::string sql = std::string("SELECT ") + column + " FROM Note WHERE uuid = ?";
  sqlite3_prepare_v2(h, sql.c_str(), -1, &s, nullptr);
  sqlite3_bind_text(s, 1, uuid.c_str(), -1, SQLITE_TRANSIENT);
  std::string out = "<none>";
  if (sqlite3_step(s) == SQLITE_ROW && sqlite3_column_type(s, 0) != SQLITE_NULL)
    out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
  sqlite3_finalize(s);
  sqlite3_close(h);
  return out;
}

}  // namespace

TEST_F(NotesProviderTest, FirstStartCreatesPrivateEmptyDatabaseAndNotifiesOnce) {
  int notifications = 0;
  auto store = std::make_unique<NotesProvider>(NotesProvider::eventLoop());
  store->addListener([&] { ++notifications; });
  // Construction does not wait for the database.
  EXPECT_FALSE(store->isOpen());
  EXPECT_THROW(store->addNote(), std::runtime_error);
  QCoreApplication::processEvents();
  ASSERT_TRUE(store->isOpen());
  EXPECT_EQ(notifications, 1);
  EXPECT_TRUE(store->allNotes().empty());
  for (auto label : NotesProvider::kEmotionLabels) EXPECT_TRUE(store->emotionNotes(label).empty());

  fs::path dir = root / "data" / "penwick" / "Penwick.dev";
  struct stat st {};
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat((dir / "default.sqlite").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(NotesProviderTest, AddNoteMakesAnEmptyNoteWithAVersion4Uuid) {
  int notifications = 0;
  auto store = open(&notifications);
  auto note = store->addNote();
  EXPECT_EQ(notifications, 2);
  EXPECT_EQ(note->text, "");
  EXPECT_EQ(note->createdAt, note->updatedAt);
  EXPECT_TRUE(std::regex_match(note->uuid, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << note->uuid;
  ASSERT_EQ(store->allNotes().size(), 1u);
  EXPECT_EQ(store->allNotes()[0], note);

  auto later = store->addNote();
  ASSERT_EQ(store->allNotes().size(), 2u);
  EXPECT_EQ(store->allNotes()[0], later);  // newest first
}

TEST_F(NotesProviderTest, TextSaveAndPredictionNeverUndoEachOther) {
  auto store = open();
  auto live = store->addNote();
  // Both items are taken before either write lands, as the note pane does.
  Note fromPane = live->toItem()->toNote();
  Note sentForPrediction = live->toItem()->toNote();

  // Order 1: the text is saved, then a prediction made from the older text lands.
  fromPane.text = "I am so happy today";
  store->updateNote(fromPane);
  store->updateNote(sentForPrediction, result("joy", 0.9, "POSITIVE", 0.8));
  EXPECT_EQ(live->text, "I am so happy today");
  EXPECT_EQ(live->emotionLabel, "joy");
  EXPECT_EQ(live->predictionUpdatedAt, live->updatedAt);

  // Order 2: a text save from an item made before the prediction keeps the prediction.
  fromPane.text = "I am so happy today, really";
  store->updateNote(fromPane);
  EXPECT_EQ(live->emotionLabel, "joy");
  EXPECT_EQ(live->sentimentScore, 0.8);
  EXPECT_NE(live->predictionUpdatedAt, live->updatedAt);

  // What is on disk matches the live note after a restart.
  store.reset();
  auto again = open();
  auto reread = again->find(live->uuid);
  ASSERT_TRUE(reread);
  EXPECT_EQ(*reread, *live);
}

TEST_F(NotesProviderTest, UserLabelsSurviveWrites) {
  auto store = open();
  auto live = store->addNote();
  {
    sqlite3* h = nullptr;
    sqlite3_open(store->databasePath().c_str(), &h);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(h, "UPDATE Note SET actualEmotionLabel = 'love' WHERE uuid = ?", -1, &s, nullptr);
    sqlite3_bind_text(s, 1, live->uuid.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(s);
    sqlite3_finalize(s);
    sqlite3_close(h);
  }
  Note n = live->toItem()->toNote();
  n.text = "typed";
  store->updateNote(n);
  store->updateNote(n, result("fear", 0.5, "NEGATIVE", 0.7));
  EXPECT_EQ(storedText(store->databasePath(), live->uuid, "actualEmotionLabel"), "love");
  EXPECT_EQ(storedText(store->databasePath(), live->uuid, "emotionLabel"), "fear");
}

TEST_F(NotesProviderTest, BadResultChangesNothing) {
  int notifications = 0;
  auto store = open(&notifications);
  auto live = store->addNote();
  Note before = *live;
  Dict missing = result("joy", 0.9, "POSITIVE", 0.8);
  missing.pop_back();  // no sentimentScore
  Dict wrongKind = result("joy", 0.9, "POSITIVE", 0.8);
  set(wrongKind, "emotionScore", std::string("high"));
  for (const Dict& bad : {missing, wrongKind}) {
    EXPECT_THROW(store->updateNote(before, bad), std::runtime_error);
    EXPECT_EQ(*live, before);
    EXPECT_EQ(storedText(store->databasePath(), live->uuid, "emotionLabel"), "<none>");
  }
  EXPECT_EQ(notifications, 2);  // open and add only
}

TEST_F(NotesProviderTest, EmotionListsFollowEveryChange) {
  auto store = open();
  auto a = store->addNote();
  auto b = store->addNote();
  store->updateNote(*a, result("joy", 0.9, "POSITIVE", 0.8));
  store->updateNote(*b, result("joy", 0.9, "POSITIVE", 0.8));
  EXPECT_EQ(store->joyNotes().size(), 2u);
  store->updateNote(*a, result("anger", 0.6, "NEGATIVE", 0.9));
  EXPECT_EQ(store->joyNotes().size(), 1u);
  ASSERT_EQ(store->angerNotes().size(), 1u);
  EXPECT_EQ(store->angerNotes()[0], a);

  store.reset();
  auto again = open();
  EXPECT_EQ(again->allNotes().size(), 2u);
  EXPECT_EQ(again->joyNotes().size(), 1u);
  EXPECT_EQ(again->angerNotes().size(), 1u);
  EXPECT_TRUE(again->sadnessNotes().empty());
}

TEST_F(NotesProviderTest, CorrectionWritesOnlyTheUserLabelsAndWinsUntilCleared) {
  int notifications = 0;
  auto store = open(&notifications);
  auto live = store->addNote();
  store->updateNote(*live, result("joy", 0.9, "NEGATIVE", 0.88));
  const Note predicted = *live;
  notifications = 0;

  store->correctLabels(live->uuid, "sadness", std::nullopt);
  EXPECT_EQ(notifications, 1);
  EXPECT_EQ(storedText(store->databasePath(), live->uuid, "actualEmotionLabel"), "sadness");
  EXPECT_EQ(storedText(store->databasePath(), live->uuid, "actualSentimentLabel"), "<none>");
  EXPECT_EQ(live->updatedAt, predicted.updatedAt);
  EXPECT_TRUE(store->joyNotes().empty());
  EXPECT_EQ(store->sadnessNotes().size(), 1u);

  // A later classification and a text save leave the correction alone.
  Note edited = predicted;
  edited.text = "later";
  store->updateNote(edited);
  store->updateNote(edited, result("fear", 0.5, "POSITIVE", 0.6));
  EXPECT_EQ(live->actualEmotionLabel, "sadness");
  EXPECT_EQ(live->emotionLabel, "fear");
  EXPECT_EQ(store->sadnessNotes().size(), 1u);
  EXPECT_TRUE(store->fearNotes().empty());

  store->correctLabels(live->uuid, "sadness", "POSITIVE");
  store.reset();
  auto again = open();
  EXPECT_EQ(again->sadnessNotes().size(), 1u);
  EXPECT_EQ(again->find(predicted.uuid)->sentiment(), "POSITIVE");

  // Clearing gives the prediction back.
  again->correctLabels(predicted.uuid, std::nullopt, std::nullopt);
  EXPECT_EQ(again->fearNotes().size(), 1u);
  EXPECT_TRUE(again->sadnessNotes().empty());
  EXPECT_EQ(storedText(again->databasePath(), predicted.uuid, "actualEmotionLabel"), "<none>");
  EXPECT_EQ(storedText(again->databasePath(), predicted.uuid, "actualSentimentLabel"), "<none>");
}

TEST_F(NotesProviderTest, BadCorrectionChangesNothing) {
  int notifications = 0;
  auto store = open(&notifications);
  auto live = store->addNote();
  const Note before = *live;
  struct Case {
    std::string uuid;
    std::optional<std::string> emotion, sentiment;
  };
  for (const Case& c : std::vector<Case>{{live->uuid, "Joy", std::nullopt},
                                         {live->uuid, "bored", std::nullopt},
                                         {live->uuid, std::nullopt, "positive"},
                                         {"no-such-note", "joy", std::nullopt}}) {
    EXPECT_THROW(store->correctLabels(c.uuid, c.emotion, c.sentiment), std::runtime_error);
    EXPECT_EQ(*live, before);
  }
  EXPECT_EQ(store->allNotes().size(), 1u);
  EXPECT_EQ(storedText(store->databasePath(), live->uuid, "actualEmotionLabel"), "<none>");
  EXPECT_EQ(notifications, 2);  // open and add only
}

TEST_F(NotesProviderTest, UpdateOfUnknownNoteInsertsIt) {
  auto store = open();
  Note n{"11111111-2222-4333-8444-555555555555", DateTime{}, DateTime{}, "from elsewhere"};
  n.actualEmotionLabel = "joy";  // never written
  auto live = store->updateNote(n);
  EXPECT_EQ(store->allNotes().size(), 1u);
  EXPECT_EQ(live->text, "from elsewhere");
  EXPECT_EQ(storedText(store->databasePath(), n.uuid, "actualEmotionLabel"), "<none>");
}

TEST_F(NotesProviderTest, ClosedStoreSaysWhyAndWritesNothing) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> spoil;
    const char* inWords;
  } cases[] = {
      {"database file is a directory", [](const fs::path& db) { fs::create_directories(db); },
       "the journal file cannot be opened"},
      {"database file is not a database",
       [](const fs::path& db) {
         fs::create_directories(db.parent_path());
         FILE* f = fopen(db.c_str(), "w");
         fputs("this is not a database, but the user's file all the same", f);
         fclose(f);
       },
       "the journal file is damaged"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root / "data");
    fs::path db = dataDir() / "default.sqlite";
    c.spoil(db);
    auto before = fs::is_regular_file(db) ? readFile(db) : std::string();
    int notifications = 0;
    auto store = open(&notifications);
    EXPECT_FALSE(store->isOpen());
    EXPECT_TRUE(store->openError());
    EXPECT_EQ(store->openErrorInWords(), c.inWords);
    EXPECT_THROW(store->addNote(), std::runtime_error);
    EXPECT_THROW(store->updateNote(Note{"u", DateTime{}, DateTime{}, "t"}), std::runtime_error);
    // One notification says the store will stay closed.
    EXPECT_EQ(notifications, 1);
    if (fs::is_regular_file(db)) {
      EXPECT_EQ(readFile(db), before);
    }
  }
}

TEST_F(NotesProviderTest, DatabaseLockedByAnotherConnection) {
  { auto first = open(); first->addNote(); }
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(dataDir().append("default.sqlite").c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  int notifications = 0;
  auto store = open(&notifications);
  EXPECT_FALSE(store->isOpen());
  EXPECT_EQ(notifications, 1);
  EXPECT_EQ(store->openErrorInWords(), "the journal is locked by another program");
  EXPECT_THROW(store->addNote(), std::runtime_error);
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
}

// The lists are kept up to date piece by piece; after any mix of operations they
// must equal what a fresh start reads from disk.
TEST_F(NotesProviderTest, ListsMatchAFreshStartAfterMixedOperations) {
  auto store = open();
  std::mt19937 rng(3);
  std::vector<NotePtr> notes;
  const char* labels[] = {"sadness", "joy", "love", "anger", "fear", "surprise", "bored"};
  auto uuids = [](const std::vector<NotePtr>& list, bool sorted) {
    std::vector<std::string> out;
    for (const auto& n : list) out.push_back(n->uuid);
    if (sorted) std::sort(out.begin(), out.end());
    return out;
  };
  for (int step = 0; step < 300; ++step) {
    // Imports come only in the second half, so the first half runs on kept lists alone.
    switch (notes.empty() ? 0 : rng() % (step < 150 ? 4 : 5)) {
      case 0:
        notes.push_back(store->addNote());
        break;
      case 1: {
        Note n = notes[rng() % notes.size()]->toItem()->toNote();
        n.text = "text " + std::to_string(step);
        store->updateNote(n);
        break;
      }
      case 2:
        store->updateNote(*notes[rng() % notes.size()], result(labels[rng() % 7], 0.5, "POSITIVE", 0.6));
        break;
      case 3: {
        const char* emotion = labels[rng() % 7];
        std::optional<std::string> corrected;
        if (std::string(emotion) != "bored") corrected = emotion;  // none clears
        store->correctLabels(notes[rng() % notes.size()]->uuid, corrected, std::nullopt);
        break;
      }
      case 4: {
        // An imported row may move a note in time.
        const auto& n = notes[rng() % notes.size()];
        Dict row{{"uuid", n->uuid},
                 {"date", std::string(rng() % 2 ? "2001-02-03T04:05:06Z" : "2031-02-03T04:05:06Z")},
                 {"text", std::string("imported")},
                 {"modifiedDate", std::string("2031-02-03T04:05:06Z")}};
        store->upsertFromDict(row, {"uuid", "date", "text", "modifiedDate"});
        break;
      }
    }
    if (step % 50 == 0 || step == 149) {
      // Check against disk, then go on from lists that have been read.
      auto disk = std::make_unique<NotesProvider>(NotesProvider::immediate());
      ASSERT_EQ(uuids(store->allNotes(), false), uuids(disk->allNotes(), false)) << step;
      for (auto label : NotesProvider::kEmotionLabels)
        ASSERT_EQ(uuids(store->emotionNotes(label), true), uuids(disk->emotionNotes(label), true)) << step << label;
    }
  }
  std::vector<std::vector<std::string>> before;
  before.push_back(uuids(store->allNotes(), false));
  for (auto label : NotesProvider::kEmotionLabels) before.push_back(uuids(store->emotionNotes(label), true));
  store.reset();
  auto again = open();
  std::vector<std::vector<std::string>> after;
  after.push_back(uuids(again->allNotes(), false));
  for (auto label : NotesProvider::kEmotionLabels) after.push_back(uuids(again->emotionNotes(label), true));
  EXPECT_EQ(before, after);
}

// The log is copied back often enough that it stays a few MB long however
// much is written: a nearly full disk is not filled by the log.
TEST_F(NotesProviderTest, LogStaysSmallWhileMuchIsWritten) {
  auto store = open();
  const std::string wal = dataDir().append("default.sqlite").string() + "-wal";
  auto restarts = [&wal] {
    // The log's header counts how often it has started over (bytes 12..15).
    unsigned char h[16] = {};
    std::FILE* f = std::fopen(wal.c_str(), "rb");
    std::size_t n = f ? std::fread(h, 1, sizeof h, f) : 0;
    if (f) std::fclose(f);
    return n == sizeof h ? (h[12] << 24) | (h[13] << 16) | (h[14] << 8) | h[15] : -1;
  };
  const int before = restarts();
  std::uintmax_t largest = 0;
  // 40 MiB of notes, 64 KiB each.
  for (int i = 0; i < 640; ++i) {
    Note n = *store->addNote();
    n.text = std::string(64 * 1024, 'w');
    store->updateNote(n);
    largest = std::max(largest, fs::file_size(wal));
  }
  EXPECT_LE(largest, std::uintmax_t{12} << 20);
  EXPECT_GT(restarts(), before + 3);
}

// A deleted note comes back exactly as it was: id, dates, text, all four labels, scores.
TEST_F(NotesProviderTest, DeleteAndRestoreBringTheNoteBackExactly) {
  int notifications = 0;
  auto store = open(&notifications);
  NotePtr keep = store->addNote();
  Note n = *store->addNote();
  n.text = "caf\xC3\xA9 \xF0\x9F\x98\x80 line\r\nnext\ttab";
  store->updateNote(n);
  NotePtr live = store->updateNote(n, result("joy", 0.75, "POSITIVE", 0.625));
  live->actualEmotionLabel = "love";  // as a correction would leave it
  live->actualSentimentLabel = "NEGATIVE";
  Note before = *store->restoreNote(*live);
  const std::string db = dataDir().append("default.sqlite").string();
  const std::string storedBefore = storedText(db, n.uuid, "quote(createdAt) || quote(updatedAt) || quote(text) ||"
                                                        " quote(emotionScore) || quote(predictionUpdatedAt)");

  notifications = 0;
  auto removed = store->deleteNote(n.uuid);
  EXPECT_EQ(notifications, 1);
  ASSERT_TRUE(removed);
  EXPECT_EQ(*removed, before);
  EXPECT_EQ(storedText(db, n.uuid, "uuid"), "<none>");
  EXPECT_EQ(store->find(n.uuid), nullptr);
  EXPECT_EQ(store->allNotes().size(), 1u);
  EXPECT_TRUE(store->emotionNotes("joy").empty());
  EXPECT_FALSE(store->deleteNote(n.uuid));
  EXPECT_EQ(notifications, 1);

  store->restoreNote(*removed);
  EXPECT_EQ(notifications, 2);
  EXPECT_EQ(storedText(db, n.uuid, "quote(createdAt) || quote(updatedAt) || quote(text) ||"
                                   " quote(emotionScore) || quote(predictionUpdatedAt)"),
            storedBefore);
  store.reset();
  auto again = open();
  ASSERT_TRUE(again->find(n.uuid));
  EXPECT_EQ(*again->find(n.uuid), before);
  // Counted under the user's label, which wins over the prediction.
  EXPECT_EQ(again->emotionNotes("love").size(), 1u);
  EXPECT_TRUE(again->emotionNotes("joy").empty());
  EXPECT_TRUE(again->find(keep->uuid));
}

// Read off the window's thread: the store opens at once, the notes arrive later
// with one notification, and what was written or deleted meanwhile stays so.
TEST_F(NotesProviderTest, BackgroundLoadKeepsWhatWasDoneWhileItRead) {
  std::vector<std::string> stored;
  {
    auto store = open();
    for (int i = 0; i < 3; ++i) stored.push_back(store->addNote()->uuid);
  }
  auto waitLoaded = [](NotesProvider& store) {
    for (int i = 0; i < 500 && store.isLoading(); ++i) {
      QCoreApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(store.isLoading());
  };
  struct Case {
    const char* name;
    bool writeWhileLoading;
  };
  for (Case c : {Case{"nothing done meanwhile", false}, Case{"a note added and one deleted meanwhile", true}}) {
    SCOPED_TRACE(c.name);
    int notifications = 0;
    NotesProvider store(NotesProvider::eventLoop(), NotesProvider::Load::Background);
    store.addListener([&] { ++notifications; });
    EXPECT_TRUE(store.isLoading());
    QCoreApplication::processEvents();  // opens; the notes are still being read
    ASSERT_TRUE(store.isOpen());
    std::string added;
    if (c.writeWhileLoading) {
      added = store.addNote()->uuid;
      ASSERT_TRUE(store.deleteNote(added));
      added = store.addNote()->uuid;
    }
    waitLoaded(store);
    EXPECT_GE(notifications, 2);
    std::vector<std::string> uuids;
    for (const auto& n : store.allNotes()) uuids.push_back(n->uuid);
    std::vector<std::string> expected = stored;
    if (c.writeWhileLoading) expected.push_back(added);
    std::sort(uuids.begin(), uuids.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(uuids, expected);
    if (c.writeWhileLoading) stored.push_back(added);
  }
}

// A disk that runs out of space (here: a file size limit) fails the write that
// needs the space; every note committed before it is read back whole.
TEST_F(NotesProviderTest, FullDiskLeavesEverythingCommittedIntact) {
  { open()->addNote(); }
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(fds[0]);
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{3 << 20, 3 << 20};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    NotesProvider store(NotesProvider::immediate());
    for (int i = 0; i < 1000; ++i) {
      try {
        Note n = *store.addNote();
        n.text = std::string(64 * 1024, static_cast<char>('a' + i % 26));
        store.updateNote(n);
        std::string line = n.uuid + "\n";
        if (::write(fds[1], line.data(), line.size()) < 0) ::_exit(3);
      } catch (const StoreError&) {
        ::_exit(0);  // out of space, as expected
      }
    }
    ::_exit(2);
  }
  ::close(fds[1]);
  std::string committed;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) committed.append(buffer, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << "the writer never ran out of space";

  auto store = open();
  ASSERT_TRUE(store->isOpen());
  std::istringstream lines(committed);
  int checked = 0;
  for (std::string uuid; std::getline(lines, uuid); ++checked) {
    NotePtr note = store->find(uuid);
    ASSERT_TRUE(note) << uuid;
    EXPECT_EQ(note->text.size(), 64u * 1024);
  }
  EXPECT_GT(checked, 5);
  sqlite3* h = nullptr;
  sqlite3_open((dataDir() / "default.sqlite").c_str(), &h);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(h, "PRAGMA integrity_check", -1, &s, nullptr);
  ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "ok");
  sqlite3_finalize(s);
  sqlite3_close(h);
}
