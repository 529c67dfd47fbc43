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
#include "store_support.h"
#include "test_support.h"

using namespace penwick;
namespace fs = std::filesystem;

namespace {

// Each test gets its own XDG_DATA_HOME.
class NotesProviderTest : public ::testing::Test {
 protected:
  // Must stay declared before root: members are initialised in order of declaration, and root
  // takes its path from home.
  penwick::testing::TempDataHome home;
  const fs::path root = home.path();

  // The listener is attached before the events run, so the notification sent on opening is counted
  // and a caller's counter stands at 1 when this returns. The counter is held by pointer and must
  // live as long as the store reports to it.
  std::unique_ptr<NotesProvider> open(int* notifications = nullptr) {
    auto p = std::make_unique<NotesProvider>(NotesProvider::eventLoop());
    if (notifications) p->addListener([notifications] { ++*notifications; });
    QCoreApplication::processEvents();
    return p;
  }

  // sentimentScore has to stay the last entry, since BadResultChangesNothing removes it with
  // pop_back. The noteId matches no note in these tests; the result lands on the note handed to
  // updateNote.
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
  // For NULL, sqlite3_column_text returns a null pointer, from which no string may be built, so
  // the type is checked first.
  if (sqlite3_step(s) == SQLITE_ROW && sqlite3_column_type(s, 0) != SQLITE_NULL)
    out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
  // The statement goes first: sqlite3_close refuses to close a connection that still has one open.
  sqlite3_finalize(s);
  sqlite3_close(h);
  return out;
}

// The dashboard's count of an emotion; the list's filter must agree with it.
std::size_t emotionCount(NotesProvider& store, const std::string& label) {
  // The label must be one emotionIndex knows, because its result is dereferenced without a check;
  // "bored" must not be passed here.
  const std::size_t n = store.counts().emotions[*emotionIndex(label)];
  // EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used in a function
  // that returns one.
  EXPECT_EQ(store.count(NoteFilter{.emotion = label}), n) << label;
  return n;
}

}  // namespace

TEST_F(NotesProviderTest, FirstStartCreatesPrivateEmptyDatabaseAndNotifiesOnce) {
  int notifications = 0;
  auto store = std::make_unique<NotesProvider>(NotesProvider::eventLoop());
  store->addListener([&] { ++notifications; });
  // Construction does not wait for the database.
  EXPECT_FALSE(store->isOpen());
  // A write before the opening has run throws; it is not queued for later.
  EXPECT_THROW(store->addNote(), std::runtime_error);
  // The opening waits in the event loop, so this call is what creates the directory and the file.
  QCoreApplication::processEvents();
  ASSERT_TRUE(store->isOpen());
  EXPECT_EQ(notifications, 1);
  EXPECT_TRUE(store->rows().empty());
  const auto counts = store->counts();
  EXPECT_EQ(counts.notes, 0u);
  for (std::size_t n : counts.emotions) EXPECT_EQ(n, 0u);

  fs::path dir = root / "data" / "penwick" / "Penwick.dev";
  struct stat st {};
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  // The mask strips the file type from st_mode and leaves the permission bits: 0700 for the
  // directory and 0600 for the file give access to the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat((dir / "default.sqlite").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(NotesProviderTest, AddNoteMakesAnEmptyNoteWithAVersion4Uuid) {
  int notifications = 0;
  auto store = open(&notifications);
  const Note note = store->addNote();
  // One from opening and one from the added note.
  EXPECT_EQ(notifications, 2);
  EXPECT_EQ(store->lastChange().kind, StoreChange::Kind::kAdded);
  EXPECT_EQ(store->lastChange().uuid, note.uuid);
  EXPECT_EQ(note.text, "");
  EXPECT_EQ(note.createdAt, note.updatedAt);
  // In a version 4 UUID the third group starts with 4, and the fourth with 8, 9, a or b, which
  // marks the variant.
  EXPECT_TRUE(std::regex_match(note.uuid, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << note.uuid;
  EXPECT_EQ(store->find(note.uuid), note);
  ASSERT_EQ(store->rows().size(), 1u);
  EXPECT_EQ(store->rows()[0].uuid, note.uuid);

  const NoteRows before = store->rows();
  const Note later = store->addNote();
  ASSERT_EQ(store->rows().size(), 2u);
  EXPECT_EQ(store->rows()[0].uuid, later.uuid);  // newest first
  // Rows made before keep what they listed; the new rows tell what was added.
  EXPECT_EQ(before.size(), 1u);
  EXPECT_EQ(store->rows().addedAtHead(before), 1u);
}

TEST_F(NotesProviderTest, TextSaveAndPredictionNeverUndoEachOther) {
  auto store = open();
  const Note added = store->addNote();
  // Both items are taken before either write lands, as the note pane does.
  Note fromPane = added.toItem()->toNote();
  Note sentForPrediction = added.toItem()->toNote();

  // Order 1: the text is saved, then a prediction made from the older text lands.
  fromPane.text = "I am so happy today";
  store->updateNote(fromPane);
  // sentForPrediction still holds the empty text it was copied with. An update that comes with a
  // result writes the prediction alone and returns the note as stored, so the saved text shows up
  // in predicted.
  const Note predicted = store->updateNote(sentForPrediction, result("joy", 0.9, "POSITIVE", 0.8));
  EXPECT_EQ(predicted.text, "I am so happy today");
  EXPECT_EQ(predicted.emotionLabel, "joy");
  // A prediction sets both times to the same value. A later text save moves updatedAt alone, so a
  // difference between them tells that the text changed after it was classified.
  EXPECT_EQ(predicted.predictionUpdatedAt, predicted.updatedAt);
  EXPECT_EQ(store->find(added.uuid), predicted);

  // Order 2: a text save from an item made before the prediction keeps the prediction.
  fromPane.text = "I am so happy today, really";
  const Note saved = store->updateNote(fromPane);
  EXPECT_EQ(saved.emotionLabel, "joy");
  EXPECT_EQ(saved.sentimentScore, 0.8);
  EXPECT_NE(saved.predictionUpdatedAt, saved.updatedAt);
  // The row shows the same.
  ASSERT_TRUE(store->summary(added.uuid));
  const NoteSummary row = *store->summary(added.uuid);
  EXPECT_EQ(row.firstLine, "I am so happy today, really");
  EXPECT_TRUE(row.emotionLabel == "joy");
  EXPECT_EQ(row.updatedAt, saved.updatedAt);

  // What is on disk matches what the writes returned, after a restart too.
  store.reset();
  // The first store is gone, so everything compared from here on was read from the file.
  auto again = open();
  EXPECT_EQ(again->find(added.uuid), saved);
  EXPECT_EQ(*again->summary(added.uuid), row);
}

TEST_F(NotesProviderTest, UserLabelsSurviveWrites) {
  auto store = open();
  const Note live = store->addNote();
  {
    sqlite3* h = nullptr;
    // The label is written past the store, through a second connection, so the store's memory and
    // the copy in live know nothing of it. A save that wrote all the fields it was given would
    // clear it.
    sqlite3_open(store->databasePath().c_str(), &h);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(h, "UPDATE Note SET actualEmotionLabel = 'love' WHERE uuid = ?", -1, &s, nullptr);
    sqlite3_bind_text(s, 1, live.uuid.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(s);
    sqlite3_finalize(s);
    sqlite3_close(h);
  }
  Note n = live.toItem()->toNote();
  n.text = "typed";
  store->updateNote(n);
  // The text save and the prediction are separate ways to write the row, so both are tried with a
  // note that carries no user label.
  store->updateNote(n, result("fear", 0.5, "NEGATIVE", 0.7));
  EXPECT_EQ(storedText(store->databasePath(), live.uuid, "actualEmotionLabel"), "love");
  EXPECT_EQ(storedText(store->databasePath(), live.uuid, "emotionLabel"), "fear");
}

TEST_F(NotesProviderTest, BadResultChangesNothing) {
  int notifications = 0;
  auto store = open(&notifications);
  const Note before = store->addNote();
  Dict missing = result("joy", 0.9, "POSITIVE", 0.8);
  // The last entry of result() is sentimentScore, so the dictionary lacks a key the store
  // requires.
  missing.pop_back();  // no sentimentScore
  Dict wrongKind = result("joy", 0.9, "POSITIVE", 0.8);
  set(wrongKind, "emotionScore", std::string("high"));
  for (const Dict& bad : {missing, wrongKind}) {
    EXPECT_THROW(store->updateNote(before, bad), std::runtime_error);
    // The refusal must leave no half-written state: the full note, the summary in memory and the
    // column on disk are each checked, as a partial write could reach one without the others.
    EXPECT_EQ(store->find(before.uuid), before);
    EXPECT_FALSE(store->summary(before.uuid)->emotionLabel);
    EXPECT_EQ(storedText(store->databasePath(), before.uuid, "emotionLabel"), "<none>");
  }
  EXPECT_EQ(notifications, 2);  // open and add only
}

TEST_F(NotesProviderTest, EmotionListsFollowEveryChange) {
  auto store = open();
  const Note a = store->addNote();
  const Note b = store->addNote();
  store->updateNote(a, result("joy", 0.9, "POSITIVE", 0.8));
  store->updateNote(b, result("joy", 0.9, "POSITIVE", 0.8));
  EXPECT_EQ(emotionCount(*store, "joy"), 2u);
  // Reclassifying has to take the note out of its old list as well as put it in the new one: joy
  // falls from 2 to 1 and anger lists a alone.
  store->updateNote(a, result("anger", 0.6, "NEGATIVE", 0.9));
  EXPECT_EQ(emotionCount(*store, "joy"), 1u);
  EXPECT_EQ(penwick::testing::uuidsOf(store->rows(NoteFilter{.emotion = "anger"})), std::vector{a.uuid});

  store.reset();
  auto again = open();
  EXPECT_EQ(again->rows().size(), 2u);
  EXPECT_EQ(emotionCount(*again, "joy"), 1u);
  EXPECT_EQ(emotionCount(*again, "anger"), 1u);
  EXPECT_EQ(emotionCount(*again, "sadness"), 0u);
}

TEST_F(NotesProviderTest, CorrectionWritesOnlyTheUserLabelsAndWinsUntilCleared) {
  int notifications = 0;
  auto store = open(&notifications);
  const Note predicted = store->updateNote(store->addNote(), result("joy", 0.9, "NEGATIVE", 0.88));
  // Opening, adding and predicting have each notified by now; starting from zero lets the next
  // check count the correction alone.
  notifications = 0;

  // Each call states both labels. An empty one means no correction for that part, so here the
  // sentiment column stays NULL.
  store->correctLabels(predicted.uuid, "sadness", std::nullopt);
  EXPECT_EQ(notifications, 1);
  EXPECT_EQ(store->lastChange().kind, StoreChange::Kind::kCorrection);
  EXPECT_EQ(storedText(store->databasePath(), predicted.uuid, "actualEmotionLabel"), "sadness");
  EXPECT_EQ(storedText(store->databasePath(), predicted.uuid, "actualSentimentLabel"), "<none>");
  // A correction does not count as an edit: updatedAt stays as it was.
  EXPECT_EQ(store->find(predicted.uuid)->updatedAt, predicted.updatedAt);
  EXPECT_EQ(emotionCount(*store, "joy"), 0u);
  EXPECT_EQ(emotionCount(*store, "sadness"), 1u);

  // A later classification and a text save leave the correction alone.
  Note edited = predicted;
  edited.text = "later";
  store->updateNote(edited);
  // edited was copied before the correction and carries no user label. The new prediction is
  // stored beside the correction, and the note goes on counting as sadness, not as fear.
  store->updateNote(edited, result("fear", 0.5, "POSITIVE", 0.6));
  EXPECT_EQ(store->find(predicted.uuid)->actualEmotionLabel, "sadness");
  EXPECT_EQ(store->find(predicted.uuid)->emotionLabel, "fear");
  EXPECT_EQ(emotionCount(*store, "sadness"), 1u);
  EXPECT_EQ(emotionCount(*store, "fear"), 0u);

  store->correctLabels(predicted.uuid, "sadness", "POSITIVE");
  store.reset();
  auto again = open();
  EXPECT_EQ(emotionCount(*again, "sadness"), 1u);
  // sentiment() gives the user's label although the prediction says the same, so the check that
  // clearing works reads the columns themselves further down.
  EXPECT_EQ(again->find(predicted.uuid)->sentiment(), "POSITIVE");

  // Clearing gives the prediction back.
  again->correctLabels(predicted.uuid, std::nullopt, std::nullopt);
  // What comes back is the latest prediction, fear, and not the joy that stood there when the
  // correction was made.
  EXPECT_EQ(emotionCount(*again, "fear"), 1u);
  EXPECT_EQ(emotionCount(*again, "sadness"), 0u);
  EXPECT_EQ(storedText(again->databasePath(), predicted.uuid, "actualEmotionLabel"), "<none>");
  EXPECT_EQ(storedText(again->databasePath(), predicted.uuid, "actualSentimentLabel"), "<none>");
}

TEST_F(NotesProviderTest, BadCorrectionChangesNothing) {
  int notifications = 0;
  auto store = open(&notifications);
  const Note before = store->addNote();
  struct Case {
    std::string uuid;
    std::optional<std::string> emotion, sentiment;
  };
  // Labels are matched exactly: "Joy" and "positive" fail on their case alone, and "bored" is no
  // known emotion. The last case has a valid label but no note to put it on.
  for (const Case& c : std::vector<Case>{{before.uuid, "Joy", std::nullopt},
                                         {before.uuid, "bored", std::nullopt},
                                         {before.uuid, std::nullopt, "positive"},
                                         {"no-such-note", "joy", std::nullopt}}) {
    EXPECT_THROW(store->correctLabels(c.uuid, c.emotion, c.sentiment), std::runtime_error);
    EXPECT_EQ(store->find(before.uuid), before);
  }
  // Unlike updateNote, which inserts a note it does not know, correctLabels must not create a row
  // for an unknown id.
  EXPECT_EQ(store->rows().size(), 1u);
  EXPECT_EQ(storedText(store->databasePath(), before.uuid, "actualEmotionLabel"), "<none>");
  EXPECT_EQ(notifications, 2);  // open and add only
}

TEST_F(NotesProviderTest, UpdateOfUnknownNoteInsertsIt) {
  auto store = open();
  Note n{"11111111-2222-4333-8444-555555555555", DateTime{}, DateTime{}, "from elsewhere"};
  n.actualEmotionLabel = "joy";  // never written
  const Note stored = store->updateNote(n);
  EXPECT_EQ(store->rows().size(), 1u);
  EXPECT_EQ(stored.text, "from elsewhere");
  // updateNote leaves user labels out when it inserts, too. They reach the file through
  // correctLabels and restoreNote.
  EXPECT_FALSE(stored.actualEmotionLabel);
  EXPECT_EQ(storedText(store->databasePath(), n.uuid, "actualEmotionLabel"), "<none>");
}

TEST_F(NotesProviderTest, ClosedStoreSaysWhyAndWritesNothing) {
  struct Case {
    const char* name;
    // Puts something unusable at the database's path before the store opens.
    std::function<void(const fs::path&)> spoil;
    const char* inWords;
  } cases[] = {
      {"database file is a directory", [](const fs::path& db) { fs::create_directories(db); },
       "the journal file cannot be opened"},
      {"database file is not a database",
       [](const fs::path& db) {
         // fopen creates the file but not the directories above it, which the test removed before
         // this case.
         fs::create_directories(db.parent_path());
         FILE* f = fopen(db.c_str(), "w");
         fputs("this is not a database, but the user's file all the same", f);
         fclose(f);
       },
       "the journal file is damaged"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one path, so what the previous one left there has to go first.
    fs::remove_all(root / "data");
    fs::path db = dataDir() / "default.sqlite";
    c.spoil(db);
    // The bytes are kept for comparison after the failed opening, as a file that is no journal
    // must not be overwritten. A directory has no bytes to compare.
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
  // BEGIN EXCLUSIVE alone still lets others read a database that uses a write-ahead log. The
  // exclusive locking mode shuts out readers as well, so the store cannot even open.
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

// The rows and counts are kept up to date piece by piece; after any mix of
// operations they must equal what a fresh start reads from disk, summaries and all.
TEST_F(NotesProviderTest, ListsMatchAFreshStartAfterMixedOperations) {
  auto store = open();
  // A fixed seed makes the same build repeat the same run, so the step number printed by a failed
  // comparison leads back to the same state.
  std::mt19937 rng(3);
  std::vector<Note> notes;
  // "bored" is accepted as a prediction but not as a correction. It covers notes whose label
  // belongs to no emotion list, and in the correction step it stands for clearing.
  const char* labels[] = {"sadness", "joy", "love", "anger", "fear", "surprise", "bored"};
  using penwick::testing::uuidsOf;
  auto summaries = [](const NoteRows& rows) { return std::vector<NoteSummary>(rows.begin(), rows.end()); };
  // Lists the ids for each emotion in row order. Going through emotionCount also holds the
  // separate count against the list at every check.
  auto byEmotion = [](NotesProvider& s) {
    std::vector<std::vector<std::string>> out;
    for (auto label : NotesProvider::kEmotionLabels) {
      out.push_back(uuidsOf(s.rows(NoteFilter{.emotion = label})));
      EXPECT_EQ(out.back().size(), emotionCount(s, label));
    }
    return out;
  };
  for (int step = 0; step < 300; ++step) {
    // Imports come only in the second half, so the first half runs on kept lists alone.
    switch (notes.empty() ? 0 : rng() % (step < 150 ? 4 : 5)) {
      // The first step has to land here, because the other cases take a remainder by notes.size(),
      // which must not be zero.
      case 0:
        notes.push_back(store->addNote());
        break;
      case 1: {
        // notes keeps each note as it was when added, so this save comes from a stale copy and
        // must not undo labels written since.
        Note n = notes[rng() % notes.size()].toItem()->toNote();
        n.text = "text " + std::to_string(step);
        store->updateNote(n);
        break;
      }
      case 2:
        store->updateNote(notes[rng() % notes.size()], result(labels[rng() % 7], 0.5, "POSITIVE", 0.6));
        break;
      case 3: {
        const char* emotion = labels[rng() % 7];
        std::optional<std::string> corrected;
        if (std::string(emotion) != "bored") corrected = emotion;  // none clears
        store->correctLabels(notes[rng() % notes.size()].uuid, corrected, std::nullopt);
        break;
      }
      case 4: {
        // An imported row may move a note in time.
        const auto& n = notes[rng() % notes.size()];
        // The dates lie thirty years apart, so the note can jump within the newest-first order and
        // its row has to move with it.
        Dict row{{"uuid", n.uuid},
                 {"date", std::string(rng() % 2 ? "2001-02-03T04:05:06Z" : "2031-02-03T04:05:06Z")},
                 {"text", std::string("imported")},
                 {"modifiedDate", std::string("2031-02-03T04:05:06Z")}};
        store->upsertFromDict(row, {"uuid", "date", "text", "modifiedDate"});
        break;
      }
    }
    // Deletions and restores too, so slots are left behind and come back.
    if (step % 37 == 0 && notes.size() > 2) {
      const std::size_t i = rng() % notes.size();
      std::optional<Note> removed = store->deleteNote(notes[i].uuid);
      // A restored note keeps its entry in notes. One that stays deleted loses it, since a later
      // updateNote for that id would insert the note again.
      if (removed && rng() % 2) store->restoreNote(*removed);
      else notes.erase(notes.begin() + std::ptrdiff_t(i));
    }
    if (step % 50 == 0 || step == 149) {
      // Check against disk, then go on from rows that have been read.
      auto disk = std::make_unique<NotesProvider>(NotesProvider::immediate());
      ASSERT_EQ(summaries(store->rows()), summaries(disk->rows())) << step;
      ASSERT_EQ(byEmotion(*store), byEmotion(*disk)) << step;
    }
  }
  const std::vector<NoteSummary> before = summaries(store->rows());
  const auto beforeByEmotion = byEmotion(*store);
  store.reset();
  auto again = open();
  EXPECT_EQ(before, summaries(again->rows()));
  EXPECT_EQ(beforeByEmotion, byEmotion(*again));
  // Reading everything again in place gives the same.
  again->reload();
  // reload must replace what the store holds: rows added on top of the old ones would list notes
  // twice.
  EXPECT_EQ(before, summaries(again->rows()));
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
    // The four bytes are put together with the highest first, so 0, 0, 1, 2 reads as 258. A
    // missing or short log gives -1.
    return n == sizeof h ? (h[12] << 24) | (h[13] << 16) | (h[14] << 8) | h[15] : -1;
  };
  const int before = restarts();
  std::uintmax_t largest = 0;
  // 40 MiB of notes, 64 KiB each.
  for (int i = 0; i < 640; ++i) {
    Note n = store->addNote();
    n.text = std::string(64 * 1024, 'w');
    store->updateNote(n);
    // Measured after every save, since the size at the end would not show a peak in between.
    largest = std::max(largest, fs::file_size(wal));
  }
  EXPECT_LE(largest, std::uintmax_t{12} << 20);
  // 640 notes of 64 KiB make 40 MiB against a limit of 12. At least four restarts show that the
  // log was used over and over, and not that the writes went past it.
  EXPECT_GT(restarts(), before + 3);
}

// A deleted note comes back exactly as it was: id, dates, text, all four labels, scores.
TEST_F(NotesProviderTest, DeleteAndRestoreBringTheNoteBackExactly) {
  int notifications = 0;
  auto store = open(&notifications);
  const Note keep = store->addNote();
  Note n = store->addNote();
  // Covers two-byte and four-byte UTF-8, a Windows line break and a tab, any of which a careless
  // copy could change.
  n.text = "caf\xC3\xA9 \xF0\x9F\x98\x80 line\r\nnext\ttab";
  store->updateNote(n);
  Note live = store->updateNote(n, result("joy", 0.75, "POSITIVE", 0.625));
  live.actualEmotionLabel = "love";  // as a correction would leave it
  live.actualSentimentLabel = "NEGATIVE";
  // Restoring a note that is still stored writes it whole, user labels included, which updateNote
  // would not do.
  Note before = store->restoreNote(live);
  const std::string db = dataDir().append("default.sqlite").string();
  // quote() renders each value as an SQL literal, so text and numbers stay distinct. The joined
  // string changes if any of the five columns comes back in another form.
  const std::string storedBefore = storedText(db, n.uuid, "quote(createdAt) || quote(updatedAt) || quote(text) ||"
                                                        " quote(emotionScore) || quote(predictionUpdatedAt)");

  notifications = 0;
  auto removed = store->deleteNote(n.uuid);
  EXPECT_EQ(notifications, 1);
  ASSERT_TRUE(removed);
  EXPECT_EQ(*removed, before);
  EXPECT_EQ(storedText(db, n.uuid, "uuid"), "<none>");
  EXPECT_EQ(store->find(n.uuid), std::nullopt);
  EXPECT_EQ(store->summary(n.uuid), nullptr);
  EXPECT_EQ(store->rows().size(), 1u);
  EXPECT_EQ(emotionCount(*store, "love"), 0u);
  EXPECT_EQ(store->lastChange().kind, StoreChange::Kind::kDeleted);
  // A second delete finds nothing, returns empty and sends no notification, so the counter stays
  // at 1.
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
  EXPECT_EQ(emotionCount(*again, "love"), 1u);
  // The prediction is still joy, but a note is counted once, under the label that wins.
  EXPECT_EQ(emotionCount(*again, "joy"), 0u);
  EXPECT_TRUE(again->find(keep.uuid));
  // The first line ends before the carriage return, not just before the line feed.
  EXPECT_EQ(again->summary(n.uuid)->firstLine, "caf\xC3\xA9 \xF0\x9F\x98\x80 line");
}

// Read off the window's thread: the store opens at once, the notes arrive later
// with one notification, and what was written or deleted meanwhile stays so.
TEST_F(NotesProviderTest, BackgroundLoadKeepsWhatWasDoneWhileItRead) {
  std::vector<std::string> stored;
  {
    auto store = open();
    for (int i = 0; i < 3; ++i) stored.push_back(store->addNote().uuid);
  }
  // Events must run while waiting, because the loaded notes reach this thread through them. The
  // wait gives up after 500 rounds of 5 ms, about 2.5 seconds.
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
    // Attached before any event runs, so neither the opening nor the arrival of the notes can be
    // missed.
    store.addListener([&] { ++notifications; });
    EXPECT_TRUE(store.isLoading());
    QCoreApplication::processEvents();  // opens; the notes are still being read
    ASSERT_TRUE(store.isOpen());
    std::string added;
    if (c.writeWhileLoading) {
      added = store.addNote().uuid;
      // This note is gone before the load ends and must not come back with it. The one added last
      // stays, and its id takes the place of the deleted one in added.
      ASSERT_TRUE(store.deleteNote(added));
      // A note stored before, changed while it is still being read, keeps the change.
      Note changed = *store.find(stored[0]);
      changed.text = "changed while loading";
      store.updateNote(changed);
      added = store.addNote().uuid;
    }
    waitLoaded(store);
    // Opening and the arrival of the notes give two; writes made meanwhile add their own, so just
    // the lower bound is fixed.
    EXPECT_GE(notifications, 2);
    std::vector<std::string> uuids = penwick::testing::uuidsOf(store.rows());
    if (c.writeWhileLoading) EXPECT_EQ(store.summary(stored[0])->firstLine, "changed while loading");
    std::vector<std::string> expected = stored;
    if (c.writeWhileLoading) expected.push_back(added);
    // Both lists are sorted because rows come newest first while stored follows the order of
    // adding. A note listed twice would still show, as the lengths would differ.
    std::sort(uuids.begin(), uuids.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(uuids, expected);
    // The cases share one journal, so a case placed after this one has to expect the added note as
    // well.
    if (c.writeWhileLoading) stored.push_back(added);
  }
}

// A disk that runs out of space (here: a file size limit) fails the write that
// needs the space; every note committed before it is read back whole.
TEST_F(NotesProviderTest, FullDiskLeavesEverythingCommittedIntact) {
  { open()->addNote(); }
  // Carries the ids of committed notes from the writing child to the parent.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // The size limit holds for a whole process and could not be lifted again here, so the writer
  // gets its own. The store used above is already closed: an SQLite connection must not be carried
  // across a fork.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(fds[0]);
    // The signal's default action would kill the child at the limit. Ignored, it lets the write
    // fail with an error that the store can report.
    std::signal(SIGXFSZ, SIG_IGN);
    // 3 MiB for each file, as both the soft and the hard limit. The loop would write about 62 MiB
    // of text, so it has to run into it.
    rlimit limit{3 << 20, 3 << 20};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    NotesProvider store(NotesProvider::immediate());
    for (int i = 0; i < 1000; ++i) {
      try {
        Note n = store.addNote();
        n.text = std::string(64 * 1024, static_cast<char>('a' + i % 26));
        store.updateNote(n);
        // The id is sent after updateNote has returned, so each line stands for a note the store
        // has reported as saved.
        std::string line = n.uuid + "\n";
        // The child leaves by _exit, which skips the test runner's cleanup inherited from the
        // parent. Its status tells the outcomes apart: 0 for out of space, 2 for never reaching
        // the limit, 3 for a broken pipe.
        if (::write(fds[1], line.data(), line.size()) < 0) ::_exit(3);
      } catch (const StoreError&) {
        ::_exit(0);  // out of space, as expected
      }
    }
    ::_exit(2);
  }
  ::close(fds[1]);
  // The parent has closed its own copy of the write end. While that stayed open, the read loop
  // would never see the end of the data.
  std::string committed;
  char buffer[4096];
  // Reading comes before waitpid: a child blocked on a full pipe would never exit, and both would
  // wait for each other.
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
    std::optional<Note> note = store->find(uuid);
    ASSERT_TRUE(note) << uuid;
    // The full length shows that the text save was kept, not just the empty note added before it.
    EXPECT_EQ(note->text.size(), 64u * 1024);
  }
  // Without this the loop could pass by checking nothing.
  EXPECT_GT(checked, 5);
  sqlite3* h = nullptr;
  sqlite3_open((dataDir() / "default.sqlite").c_str(), &h);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(h, "PRAGMA integrity_check", -1, &s, nullptr);
  // On a sound database integrity_check gives a single row that reads "ok"; otherwise the rows
  // describe the problems.
  ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "ok");
  sqlite3_finalize(s);
  sqlite3_close(h);
}

// penwick-cli's store holds no summary, however large the journal, and still
// tells stored notes from new ones for the import's counts.
TEST_F(NotesProviderTest, AStoreThatHoldsNoSummaryStillKnowsWhatIsStored) {
  Note kept{"kept", DateTime{std::chrono::seconds{1'700'000'000}}, DateTime{std::chrono::seconds{1'700'000'000}}, "t"};
  // restoreNote also stores a note the journal has never held, which gives the test an id of its
  // own choosing.
  open()->restoreNote(kept);
  NotesProvider store(NotesProvider::immediate(), NotesProvider::Load::Never);
  ASSERT_TRUE(store.isOpen());
  EXPECT_FALSE(store.isLoading());
  Note added = kept;
  added.uuid = "added";
  store.importNotes({added});
  for (const char* uuid : {"kept", "added"}) {
    EXPECT_TRUE(store.stored(uuid)) << uuid;
    EXPECT_EQ(store.summary(uuid), nullptr) << uuid;
  }
  EXPECT_FALSE(store.stored("never"));
  // Two notes are on disk, yet rows() is empty because this store never loads its list. find still
  // gets the text.
  EXPECT_EQ(store.rows().size(), 0u);
  EXPECT_EQ(store.find("added")->text, "t");
  store.deleteNote("kept");
  EXPECT_FALSE(store.stored("kept"));
  // A store that does load its list sees the import and the deletion: of the two notes, "added" is
  // left.
  EXPECT_EQ(open()->rows().size(), 1u);
}
