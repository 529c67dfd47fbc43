// SPDX-License-Identifier: GPL-3.0-or-later
// "Recently deleted": a deleted note leaves every list, count, search and
// export, waits 30 days, and comes back exactly; and notes another program
// writes while the window is open.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "base/clock_and_ids.h"
#include "base/date_time.h"
#include "base/paths.h"
#include "provider/notes_provider.h"
#include "store_support.h"
#include "test_support.h"

using namespace penwick;
using penwick::testing::uuidsOf;

namespace {

// Exercises NotesProvider against a database file in a temporary home: what deletion hides, what
// restoring brings back, when notes expire, and how one store copes with another's writes. The
// stores in a test share that home's default.sqlite, so reopening one shows what reached the disk,
// and two open at once stand for two programs. The helpers write notes, count them through search
// and export, or change the database behind the store's back. The tests compare whole values from
// before and after, and use lastChange and a listener's count to check what was announced.
std::unique_ptr<NotesProvider> openStore() { return std::make_unique<NotesProvider>(NotesProvider::immediate()); }

// addNote comes first because it gives the note its uuid. The result is what updateNote hands
// back, which need not carry the uuid passed in: an edit from an outdated version is saved under
// another one.
Note written(NotesProvider& store, const std::string& text) {
  Note n = store.addNote();
  n.text = text;
  return store.updateNote(n);
}

std::size_t searchCount(NotesProvider& store, const std::string& words) {
  return store.rows(NoteFilter{.query = words}).size();
}

// Walks the notes through forEachNote. The first callback receives a number no check here needs;
// the second gathers uuids in the order the store gives them.
std::vector<std::string> exported(NotesProvider& store) {
  std::vector<std::string> uuids;
  store.forEachNote([](std::size_t) {}, [&](const Note& n) {
    uuids.push_back(n.uuid);
    return true;
  });
  return uuids;
}

// Works on a connection of its own, so the change goes past any open store. It returns void
// because ASSERT_EQ may only be used in such a function; a failed assertion leaves this helper,
// not the calling test.
void sql(const std::string& statement) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dataDir() / "default.sqlite").c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  // SQLite allocates the message on failure, so it has to be released with sqlite3_free, which
  // does nothing for null.
  EXPECT_EQ(sqlite3_exec(db, statement.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

class RecentlyDeletedTest : public ::testing::Test {
 protected:
  // Each test has its own fixture object and so its own home. Stores local to a test body are
  // closed before this member is destroyed.
  penwick::testing::TempDataHome home;
};

TEST_F(RecentlyDeletedTest, ADeletedNoteLeavesEverythingButTheBinAndComesBackExactly) {
  auto store = openStore();
  const Note keep = written(*store, "harbour walk #sea");
  Note gone = written(*store, "lighthouse at dawn #sea #light");
  gone = store->correctLabels(gone.uuid, "joy", std::nullopt);
  // Taken after the label correction, so the comparisons below also prove that the corrected
  // emotion survives the bin.
  const Note before = *store->find(gone.uuid);
  const LocalDay today = localDay(currentDateTime());
  const WritingStats statsBefore = store->writingStats(today);

  int notifications = 0;
  // Registered after the setup writes, so the count covers the deletion alone.
  store->addListener([&] { ++notifications; });
  ASSERT_TRUE(store->deleteNote(gone.uuid));
  EXPECT_EQ(notifications, 1);
  EXPECT_EQ(store->lastChange().kind, StoreChange::Kind::kDeleted);

  // Out of the lists, the counts, the search, the tags, the numbers and export.
  EXPECT_EQ(uuidsOf(store->rows()), std::vector<std::string>{keep.uuid});
  EXPECT_EQ(store->counts().notes, 1u);
  // Only the deleted note was labelled joy, so this slot reads 0 while it is in the bin and 1
  // again after the restore.
  EXPECT_EQ(store->counts().emotions[1], 0u);
  EXPECT_EQ(searchCount(*store, "lighthouse"), 0u);
  EXPECT_EQ(store->rows(NoteFilter{.tag = "light"}).size(), 0u);
  // Both notes carry "sea", which falls from 2 notes to 1; "light" was on the deleted note alone
  // and vanishes from the list.
  const auto tags = store->tagCounts();
  ASSERT_EQ(tags.size(), 1u);
  EXPECT_EQ(tags[0].tag, "sea");
  EXPECT_EQ(tags[0].notes, 1);
  EXPECT_LT(store->writingStats(today).words, statsBefore.words);
  EXPECT_EQ(exported(*store), std::vector<std::string>{keep.uuid});
  EXPECT_FALSE(store->find(gone.uuid));

  // In the bin, with when it goes for good.
  auto bin = store->recentlyDeleted();
  ASSERT_EQ(bin.size(), 1u);
  EXPECT_EQ(bin[0].uuid, gone.uuid);
  EXPECT_EQ(bin[0].firstLine, "lighthouse at dawn #sea #light");
  EXPECT_EQ(bin[0].goesAt() - bin[0].deletedAt, std::chrono::days(30));

  // A fresh start sees the same.
  store.reset();
  // The old store is reset before this line because the assignment alone would open the new one
  // while the old was still open.
  store = openStore();
  EXPECT_EQ(store->counts().notes, 1u);
  ASSERT_EQ(store->recentlyDeleted().size(), 1u);

  const Note back = store->restoreDeleted(gone.uuid);
  EXPECT_EQ(back, before);
  EXPECT_EQ(*store->find(gone.uuid), before);
  EXPECT_EQ(store->lastChange().kind, StoreChange::Kind::kRestored);
  EXPECT_TRUE(store->recentlyDeleted().empty());
  EXPECT_EQ(searchCount(*store, "lighthouse"), 1u);
  EXPECT_EQ(store->rows(NoteFilter{.tag = "light"}).size(), 1u);
  EXPECT_EQ(store->counts().emotions[1], 1u);
  EXPECT_EQ(store->writingStats(today), statsBefore);
  EXPECT_EQ(exported(*store).size(), 2u);
  // The first restore emptied the bin, so a second one finds nothing to bring back and throws
  // instead of making a duplicate.
  EXPECT_THROW(store->restoreDeleted(gone.uuid), std::runtime_error);
}

TEST_F(RecentlyDeletedTest, NotesGoForGoodAfterThirtyDaysOrWhenAsked) {
  auto store = openStore();
  std::vector<std::string> uuids;
  for (const char* text : {"old", "recent", "one", "two"}) uuids.push_back(written(*store, text).uuid);
  for (const auto& uuid : uuids) store->deleteNote(uuid);
  // The sums below add this to the clock's own tick count, so both must be in microseconds: one
  // day is 86,400,000,000.
  const auto day = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::days(1)).count();
  const auto now = currentDateTime().time_since_epoch().count();
  // One day either side of the 30-day limit: "old" at 31 days must be gone after reopening,
  // "recent" at 29 days must remain.
  sql("UPDATE NoteDeleted SET deletedAt = " + std::to_string(now - 31 * day) + " WHERE uuid = '" + uuids[0] + "'");
  sql("UPDATE NoteDeleted SET deletedAt = " + std::to_string(now - 29 * day) + " WHERE uuid = '" + uuids[1] + "'");
  store.reset();
  store = openStore();
  // Captures the variable store by reference, so it reads whichever store that holds at the time.
  // Sorting keeps the checks independent of the bin's order.
  auto names = [&] {
    std::vector<std::string> out;
    for (const auto& d : store->recentlyDeleted()) out.push_back(d.firstLine);
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_EQ(names(), (std::vector<std::string>{"one", "recent", "two"}));

  int notifications = 0;
  store->addListener([&] { ++notifications; });
  store->deleteForGood(uuids[2]);
  EXPECT_EQ(names(), (std::vector<std::string>{"recent", "two"}));
  EXPECT_EQ(store->lastChange().kind, StoreChange::Kind::kGoneForGood);
  // Returns how many notes went. The two removed here cause a single notification, which with the
  // one from deleteForGood makes 2; emptying an empty bin returns 0 and notifies nobody.
  EXPECT_EQ(store->emptyDeleted(), 2u);
  EXPECT_TRUE(store->recentlyDeleted().empty());
  EXPECT_EQ(notifications, 2);
  EXPECT_EQ(store->emptyDeleted(), 0u);
  EXPECT_EQ(notifications, 2);
}

// An import brought a note with the deleted one's uuid back meanwhile: both stay.
TEST_F(RecentlyDeletedTest, RestoringBesideANoteThatTookItsUuidKeepsBoth) {
  auto store = openStore();
  const Note n = written(*store, "first version");
  store->deleteNote(n.uuid);
  Note imported = n;
  imported.text = "imported version";
  store->importNote(imported);
  // The import holds the old uuid by now, so the deleted text returns under a new one and neither
  // text is lost.
  const Note back = store->restoreDeleted(n.uuid);
  EXPECT_NE(back.uuid, n.uuid);
  EXPECT_EQ(back.text, "first version");
  EXPECT_EQ(store->find(n.uuid)->text, "imported version");
  EXPECT_EQ(store->rows().size(), 2u);
}

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class OtherWritersTest : public RecentlyDeletedTest {};

// The window holds note a1; another program imports a newer a1; the window's
// edit from the old version never writes over it.
TEST_F(OtherWritersTest, AnEditOfANoteChangedElsewhereIsKeptApart) {
  auto window = openStore();
  Note a1{"a1", currentDateTime(), currentDateTime(), "hello world"};
  window->importNote(a1);
  const Note base = *window->find("a1");
  EXPECT_FALSE(window->noticeOtherWriters());

  {
    auto cli = openStore();
    Note newer = base;
    newer.text = "IMPORTED NEWER TEXT";
    // Set ahead explicitly, so the import counts as newer however little time has passed since the
    // first one.
    newer.updatedAt = base.updatedAt + std::chrono::seconds(5);
    cli->importNote(newer);
  }
  // Either call may be the one that discovers the import: noticeOtherWriters runs only if
  // changedElsewhere still says no. After that, changedElsewhere has to say yes by itself.
  EXPECT_TRUE(window->changedElsewhere("a1", base.updatedAt) || window->noticeOtherWriters());
  EXPECT_TRUE(window->changedElsewhere("a1", base.updatedAt));
  EXPECT_EQ(window->summary("a1")->firstLine, "IMPORTED NEWER TEXT");

  Note edit = base;
  edit.text = "hello world edited";
  // The edit still carries base.updatedAt, five seconds behind the stored a1, so it is saved as a
  // separate note.
  const Note kept = window->updateNote(edit);
  EXPECT_EQ(window->find("a1")->text, "IMPORTED NEWER TEXT");
  EXPECT_NE(kept.uuid, "a1");
  EXPECT_EQ(kept.text, "hello world edited");
  EXPECT_EQ(kept.title, std::optional<std::string>(kKeptApartTitle));
  EXPECT_EQ(kept.createdAt, base.createdAt);
  EXPECT_EQ(window->lastChange().kind, StoreChange::Kind::kKeptApart);
  EXPECT_EQ(window->lastChange().original, "a1");
  // Hands over the pairs of original and copy once; the second call below comes back empty.
  auto told = window->takeKeptApart();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].original, "a1");
  EXPECT_EQ(told[0].copy, kept.uuid);
  EXPECT_TRUE(window->takeKeptApart().empty());

  // Typing on from the same old version goes on into the copy.
  edit.text = "hello world edited, and more";
  // The edit still names a1 and its old version, yet the store must lead it to the existing copy.
  // A third row would mean that every further save splits the note again.
  window->updateNote(edit);
  EXPECT_EQ(window->find("a1")->text, "IMPORTED NEWER TEXT");
  EXPECT_EQ(window->find(kept.uuid)->text, "hello world edited, and more");
  EXPECT_EQ(window->find(kept.uuid)->title, std::optional<std::string>(kKeptApartTitle));
  EXPECT_EQ(window->rows().size(), 2u);

  // The note opened again starts from the newer text and saves over it as usual.
  Note fresh = *window->find("a1");
  EXPECT_FALSE(window->changedElsewhere("a1", fresh.updatedAt));
  fresh.text = "IMPORTED NEWER TEXT, read";
  window->updateNote(fresh);
  EXPECT_EQ(window->find("a1")->text, "IMPORTED NEWER TEXT, read");
  EXPECT_EQ(window->rows().size(), 2u);

  // Nothing of it lasts only in memory.
  window.reset();
  // Reads from disk alone, which shows that the redirected save was written to the copy too.
  auto again = openStore();
  EXPECT_EQ(again->rows().size(), 2u);
  EXPECT_EQ(again->find(kept.uuid)->text, "hello world edited, and more");
}

// The window's own writes (saves from a version it wrote itself,
// classifications, dates) are never taken for another program's.
TEST_F(OtherWritersTest, OwnWritesNeverSplitANote) {
  auto store = openStore();
  Note n = store->addNote();
  // n never takes over updateNote's result, so it keeps this version through all the saves while
  // the stored note moves on.
  const DateTime base = n.updatedAt;
  for (const char* text : {"one", "one two", "one two three"}) {
    n.text = text;
    store->updateNote(n);  // the item keeps the version it was opened at
    EXPECT_FALSE(store->changedElsewhere(n.uuid, base));
  }
  store->updateNote(n, Dict{{"emotionLabel", std::string("joy")},
                            {"emotionScore", 0.5},
                            {"sentimentLabel", std::string("POSITIVE")},
                            {"sentimentScore", 0.5}});
  store->setCreatedAt(n.uuid, currentDateTime() - std::chrono::hours(30));
  n.text = "one two three four";
  store->updateNote(n);
  EXPECT_EQ(store->rows().size(), 1u);
  EXPECT_EQ(store->find(n.uuid)->text, "one two three four");
  EXPECT_TRUE(store->takeKeptApart().empty());
  EXPECT_FALSE(store->noticeOtherWriters());
}

// Another program's new, changed and deleted notes reach the lists once the
// store looks (the window looks every second, on focus and before each save).
TEST_F(OtherWritersTest, TheStoreSeesWhatAnotherProgramWrote) {
  auto window = openStore();
  const Note mine = written(*window, "mine");
  const Note theirs = written(*window, "theirs");
  int notifications = 0;
  window->addListener([&] { ++notifications; });
  // Sets the baseline: the window's own two notes do not count as news.
  EXPECT_FALSE(window->noticeOtherWriters());
  {
    auto cli = openStore();
    cli->importNote(Note{"new-one", currentDateTime(), currentDateTime(), "from the command line"});
    cli->deleteNote(theirs.uuid);
  }
  EXPECT_EQ(notifications, 0);
  // Until this call the listener hears nothing. One look then covers both the import and the
  // deletion with a single kLoaded change.
  EXPECT_TRUE(window->noticeOtherWriters());
  EXPECT_EQ(notifications, 1);
  EXPECT_EQ(window->lastChange().kind, StoreChange::Kind::kLoaded);
  auto uuids = uuidsOf(window->rows());
  // mine.uuid is generated, so it may sort before or after "new-one"; both sides are sorted to
  // compare contents only.
  std::sort(uuids.begin(), uuids.end());
  std::vector<std::string> expected{mine.uuid, "new-one"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(uuids, expected);
  EXPECT_EQ(window->recentlyDeleted().size(), 1u);
  EXPECT_FALSE(window->noticeOtherWriters());
  EXPECT_EQ(notifications, 1);
}

}  // namespace
