// SPDX-License-Identifier: GPL-3.0-or-later
// penwick-cli classify --all over the user's journal: every note with words and
// no prediction gets one, one classified before keeps its own, and Ctrl+C stops
// the run with every answer stored so far kept whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/paths.h"
#include "provider/notes_provider.h"
#include "test_support.h"

using namespace penwick;
using penwick::testing::TempDataHome;

namespace {

// The notes are written through a store in the test process, while penwick-cli runs as a process
// of its own over the same journal. Results are judged by its exit status, its last printed line
// and the rows in the database file, so the checks don't rest on what the open store holds in
// memory.
class CliClassifyAll : public ::testing::Test {
 protected:
  void SetUp() override {
    store = std::make_unique<NotesProvider>(NotesProvider::immediate());
    ASSERT_TRUE(store->isOpen());
  }

  // Numbering goes on from earlier calls through `added`, so uuids stay unique within a test.
  void addNotes(int count, const std::string& text) {
    std::vector<Note> batch;
    for (int i = 0; i < count; ++i) {
      Note note;
      note.uuid = "n" + std::to_string(added++);
      note.text = text;
      // `added` has already moved on here: n0 gets 1700000001, and each later note is one second
      // newer.
      note.createdAt = note.updatedAt = DateTime(std::chrono::seconds(1700000000 + added));
      batch.push_back(std::move(note));
      // The second condition sends the last, partly filled batch: 1200 notes go in as 500, 500 and
      // 200.
      if (batch.size() == 500 || i + 1 == count) {
        store->importNotes(batch);
        batch.clear();
      }
    }
  }

  pid_t start() {
    const pid_t pid = ::fork();
    if (pid == 0) {
      // Mode "w" empties the file, so a second run's output never follows the first's. Exit status
      // 126 means the redirection failed, 127 that the program could not be executed.
      if (!::freopen(out.c_str(), "w", stdout) || !::freopen("/dev/null", "w", stderr)) ::_exit(126);
      ::execl(PENWICK_BINARY_DIR "/penwick-cli", "penwick-cli", "classify", "--all", "--models",
              PENWICK_SOURCE_DIR "/tests/fixtures/models", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    return pid;
  }

  // The exit status, and the last line it printed (each note's prediction line comes before).
  std::pair<int, std::string> finish(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::ifstream printed(out);
    std::string line, last;
    while (std::getline(printed, line)) last = line;
    // -1 stands for a process ended by a signal, which keeps it apart from every real exit status.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, last};
  }

  // From the journal file, on a connection of its own.
  int count(const char* where) {
    sqlite3* db = nullptr;
    sqlite3_open_v2((dataDir() / "default.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, (std::string("SELECT count(*) FROM Note WHERE ") + where).c_str(), -1, &s, nullptr);
    // A statement that failed to prepare leaves `s` null and gives -1, so an SQL error can't pass
    // for a count of zero.
    const int n = s && sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
    // The message belongs to the connection, so it is read before the connection closes.
    if (n < 0) ADD_FAILURE() << sqlite3_errmsg(db);
    sqlite3_finalize(s);
    sqlite3_close(db);
    return n;
  }
  int classified() { return count("emotionLabel IS NOT NULL"); }

  // Declared first because `out` is built from its path, and so destroyed last, after the store
  // has closed.
  TempDataHome home;
  std::unique_ptr<NotesProvider> store;
  std::string out = (home.path() / "out.txt").string();
  int added = 0;
};

}  // namespace

TEST_F(CliClassifyAll, ClassifiesEachNoteWithWordsAndNoPredictionOnce) {
  addNotes(3, "a good day with friends");
  addNotes(1, "  \n ");
  Note mine = store->addNote();
  mine.text = "already classified";
  store->updateNote(mine);
  store->updateNote(mine, Dict{{"emotionLabel", std::string("fear")}, {"emotionScore", 0.7},
                               {"sentimentLabel", std::string("NEGATIVE")}, {"sentimentScore", 0.6}});

  auto [status, printed] = finish(start());
  EXPECT_EQ(status, 0);
  EXPECT_EQ(printed, "Classified 3 notes");
  // The three notes just classified and the one that already had its label.
  EXPECT_EQ(classified(), 4);
  EXPECT_EQ(count("emotionLabel IS NULL AND trim(text, ' \n') = ''"), 1);  // nothing to classify in it
  store->reload();
  EXPECT_EQ(store->find(mine.uuid)->emotionLabel.value_or("none"), "fear");

  std::tie(status, printed) = finish(start());
  EXPECT_EQ(status, 0);
  EXPECT_EQ(printed, "Classified 0 notes");
}

TEST_F(CliClassifyAll, CtrlCStopsKeepingEveryStoredAnswerWhole) {
  constexpr int kNotes = 20000;
  addNotes(kNotes, "walked by the river today and thought about the week ahead, the people I love");
  const pid_t run = start();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The deadline ends the wait if answers never come; the check for at least 20 then fails instead
  // of the test hanging.
  while (classified() < 20 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ::kill(run, SIGINT);
  auto [status, printed] = finish(run);
  const int stored = classified();
  if (status == 0 && stored == kNotes) GTEST_SKIP() << "the run ended before Ctrl+C reached it";
  // 130 is 128 + 2, SIGINT's number, returned as an ordinary exit: death by the signal itself
  // would give -1.
  EXPECT_EQ(status, 130) << printed;
  EXPECT_GE(stored, 20);
  EXPECT_LT(stored, kNotes);
  EXPECT_NE(printed.find("Classified " + std::to_string(stored) + " notes; stopped before "), std::string::npos)
      << printed;
  // Every answer stored whole: both labels, both scores, or none of them.
  EXPECT_EQ(count("(emotionLabel IS NULL) + (emotionScore IS NULL) + (sentimentLabel IS NULL) +"
                  " (sentimentScore IS NULL) NOT IN (0, 4)"),
            0);

  // The next run takes up the rest.
  std::tie(status, printed) = finish(start());
  EXPECT_EQ(status, 0);
  EXPECT_EQ(printed, "Classified " + std::to_string(kNotes - stored) + " notes");
  EXPECT_EQ(classified(), kNotes);
}
