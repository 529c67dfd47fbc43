// SPDX-License-Identifier: GPL-3.0-or-later
// Whole imports: fixture files through the importer into a real store.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "base/iso_date.h"
#include "base/paths.h"
#include "journal_files/csv_importer.h"
#include "models/note_j.h"
#include "provider/notes_provider.h"
#include "store_support.h"
#include "test_support.h"

using namespace penwick;
using namespace std::chrono;
namespace fs = std::filesystem;

namespace {

std::string fixture(const char* name) { return penwick::testing::fixturePath(std::string("csv/") + name).string(); }

DateTime utc(const char* iso) { return *parseIsoDate(iso); }

// What the search index's own check finds when it compares itself with the notes: "" when they agree.
std::string searchIndexFault() {
  sqlite3* db = nullptr;
  sqlite3_open_v2((dataDir() / "default.sqlite").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  const int rc = sqlite3_exec(db, "INSERT INTO NoteText(NoteText, rank) VALUES ('integrity-check', 1)", nullptr, nullptr, nullptr);
  std::string fault = rc == SQLITE_OK ? "" : sqlite3_errmsg(db);
  sqlite3_close(db);
  return fault;
}

class CsvImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    notifications = 0;
    store = std::make_unique<NotesProvider>(NotesProvider::immediate());
    ASSERT_TRUE(store->isOpen());
    store->addListener([this] { ++notifications; });
  }

  // Reads the file and imports every data row, one at a time or as the page
  // and penwick-cli do, in batches; returns the error of the first failing row, or "".
  std::string importFile(const std::string& path, bool inBatches = false) {
    CSVImporter importer([this](const Dict& row, const std::vector<std::string>& columns) {
      store->upsertFromDict(row, columns);
    });
    if (inBatches) importer.storeInBatches([this](const std::vector<Note>& notes) { store->importNotes(notes); });
    auto rows = importer.readCsvSync(path);
    try {
      importer.importRows(*rows);
    } catch (const std::exception& e) {
      return e.what();
    }
    EXPECT_EQ(importer.importedRows(), importer.totalRows());
    return "";
  }
  std::string importFile(const char* name) { return importFile(fixture(name)); }

  // The notes as a fresh store reads them back from the database.
  std::vector<Note> reopened() {
    NotesProvider again(NotesProvider::immediate());
    return penwick::testing::storedNotes(again);
  }

  penwick::testing::TempDataHome home;
  const fs::path root = home.path();
  std::unique_ptr<NotesProvider> store;
  int notifications = 0;
};

const std::vector<Note> kThreeRows = {
    {"n3", utc("2024-01-03T08:00:00Z"), utc("2024-01-03T09:00:00Z"), "He said \"hello\""},
    {"n2", utc("2024-01-02T08:00:00Z"), utc("2024-01-02T09:00:00Z"), "Second\nentry on two lines"},
    {"n1", utc("2024-01-01T08:00:00Z"), utc("2024-01-01T09:00:00Z"), "First entry, with a comma"},
};

}  // namespace

TEST_F(CsvImportTest, SameNotesWhateverTheLayoutOfTheFile) {
  for (const char* name :
       {"three_rows.csv", "three_rows_crlf.csv", "three_rows_cr.csv", "three_rows_bom.csv", "reordered_columns.csv"}) {
    SCOPED_TRACE(name);
    TearDown();
    SetUp();
    EXPECT_EQ(importFile(name), "");
    EXPECT_EQ(reopened(), kThreeRows);
    EXPECT_EQ(notifications, 3) << "one notification per row";
  }
}

TEST_F(CsvImportTest, ReimportOverwritesEveryPropertyOfTheStoredNote) {
  ASSERT_EQ(importFile("three_rows.csv"), "");
  std::optional<Note> n2 = store->find("n2");
  ASSERT_TRUE(n2);
  store->updateNote(*n2, Dict{{"emotionLabel", std::string("joy")},
                              {"emotionScore", 0.9},
                              {"sentimentLabel", std::string("POSITIVE")},
                              {"sentimentScore", 0.8}});
  ASSERT_EQ(store->find("n2")->emotionLabel, "joy");
  ASSERT_EQ(importFile("three_rows.csv"), "");
  EXPECT_EQ(reopened(), kThreeRows);
  EXPECT_EQ(*store->find("n2"), kThreeRows[1]);
  ASSERT_TRUE(store->summary("n2"));
  EXPECT_FALSE(store->summary("n2")->emotionLabel) << "the list shows the overwrite too";
  EXPECT_EQ(store->rows().size(), 3u);
}

TEST_F(CsvImportTest, LaterRowWithTheSameUuidWins) {
  ASSERT_EQ(importFile("same_uuid_twice.csv"), "");
  EXPECT_EQ(reopened(),
            (std::vector<Note>{{"d1", utc("2024-03-02T10:00:00Z"), utc("2024-03-02T10:00:00Z"), "second version"}}));
}

TEST_F(CsvImportTest, FailingRowStopsWithEarlierRowsStored) {
  EXPECT_EQ(importFile("failing_row.csv"), "Row 3: \"2023-13-45\" in column \"date\" is not a valid date (line 4)");
  std::vector<std::string> uuids;
  for (const auto& n : reopened()) uuids.push_back(n.uuid);
  EXPECT_EQ(uuids, (std::vector<std::string>{"f2", "f1"}));
  EXPECT_EQ(notifications, 2);
}

// An empty file holds nothing to import; a file with something in it that
// gives no row is refused, never reported as "Imported 0 notes".
TEST_F(CsvImportTest, FilesThatHoldNoRowStoreNothing) {
  EXPECT_EQ(importFile("empty.csv"), "");
  EXPECT_EQ(penwick::testing::errorOf([&] { importFile("header_only.csv"); }),
            "Cannot read \"" + fixture("header_only.csv") + "\": it has no rows to import, only a header line");
  EXPECT_TRUE(reopened().empty());
  EXPECT_EQ(notifications, 0);
}

// What a file says is refused with its line, or reported, never changed silently.
TEST_F(CsvImportTest, DoubtfulRowsAreRefusedOrReportedWithTheirLines) {
  const std::string header = "uuid,date,text,modifiedDate\n";
  struct Case {
    const char* what;
    std::string csv;
    const char* outcome;  // the error, or the summary
  } cases[] = {
      {"text after a closing quote", header + "a1,2024-01-01,\"ok\",2024-01-01\nb1,2024-01-01,\"quoted\"trailing,2024-01-01\n",
       "line 3 has text after the closing quote of a field"},
      {"a uuid of one space", header + "a1,2024-01-01,one,2024-01-01\n\" \",2024-01-01,two,2024-01-01\n",
       "Row 2: column \"uuid\" holds only blanks (line 3)"},
      {"a uuid of blanks unquoted", header + " ,2024-01-01,two,2024-01-01\n",
       "Row 1: column \"uuid\" holds only blanks (line 2)"},
      {"a line feed alone", "\n", "it has no rows to import, only a header line"},
      {"a uuid on two rows",
       header + "a1,2024-01-01,first,2024-01-01\nb1,2024-01-01,other,2024-01-01\n\"a1\",2024-01-02,\"multi\nline\",2024-01-02\n"
                "c1,2024-01-01,c,2024-01-01\na1,2024-01-03,last,2024-01-03\n",
       "Imported 5 notes (3 new, 2 replaced); 3 rows share the uuid a1 on lines 2, 4 and 7; the last one was kept"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    penwick::testing::TempDataHome fresh;
    NotesProvider journal(NotesProvider::immediate());
    CSVImporter importer([&](const Dict& row, const std::vector<std::string>& columns) { journal.upsertFromDict(row, columns); },
                         [&](const std::string& uuid) { return journal.find(uuid).has_value(); });
    std::string outcome;
    try {
      auto rows = importer.readCsvSync(fresh.write("in.csv", c.csv).string());
      importer.importRows(*rows);
      outcome = importer.importSummary();
    } catch (const std::exception& e) {
      outcome = e.what();
    }
    EXPECT_NE(outcome.find(c.outcome), std::string::npos) << outcome;
  }
  // The last row of a shared uuid is the note kept.
  penwick::testing::TempDataHome fresh;
  NotesProvider journal(NotesProvider::immediate());
  CSVImporter importer([&](const Dict& row, const std::vector<std::string>& columns) { journal.upsertFromDict(row, columns); });
  importer.importRows(*importer.readCsvSync(fresh.write("in.csv", cases[4].csv).string()));
  EXPECT_EQ(journal.find("a1")->text, "last");
}

TEST_F(CsvImportTest, EntriesThatLookLikeNumbersStayText) {
  ASSERT_EQ(importFile("number_like.csv"), "");
  auto notes = reopened();
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].uuid, "u2");
  EXPECT_EQ(notes[0].text, "-1.5e3");
  EXPECT_EQ(notes[0].createdAt, utc("2024-06-01T10:00:00Z")) << "no zone: local summer time";
  EXPECT_EQ(notes[0].updatedAt, utc("2024-05-31T22:00:00Z")) << "date only: local midnight";
  EXPECT_EQ(notes[1].uuid, "12345");
  EXPECT_EQ(notes[1].text, "2024");
  EXPECT_EQ(notes[1].createdAt, utc("2023-12-31T23:00:00Z"));
  EXPECT_EQ(notes[1].updatedAt, utc("2024-01-02T08:30:00Z"));
}

TEST_F(CsvImportTest, EveryCharacterOfEveryEntryArrives) {
  ASSERT_EQ(importFile("exact_text.csv"), "");
  auto notes = reopened();
  ASSERT_EQ(notes.size(), 4u);
  EXPECT_EQ(notes[3].text, "Café ☕ — naïve façade; 日本語の日記; Привет, мир; مرحبا; 👩‍👩‍👧 🎉");
  EXPECT_EQ(notes[2].text, "Line one\n\n\tIndented \"quote\", after a blank line\nlast\rline ");
  EXPECT_EQ(notes[1].text, "");
  EXPECT_EQ(notes[0].text, "  spaced out  ");
}

TEST_F(CsvImportTest, CommandLineImportReportsSuccessAndFailure) {
  auto run = [&](const char* name, int& status, const char* debug = "") {
    std::string cmd = std::string("PENWICK_DEBUG=") + debug + " XDG_DATA_HOME='" + (root / "cli").string() +
                      "' '" PENWICK_BINARY_DIR "/penwick-cli' import '" + fixture(name) + "' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    status = WEXITSTATUS(pclose(p));
    return out;
  };
  int status = -1;
  std::string out = run("three_rows.csv", status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(out.find("Imported 3 notes (3 new, 0 replaced)\n"), std::string::npos) << out;
  out = run("same_uuid_twice.csv", status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(out.find("Imported 2 notes (1 new, 1 replaced); 2 rows share the uuid d1 on lines 2 and 3; the later one "
                     "was kept\n"),
            std::string::npos)
      << out;
  out = run("three_rows.csv", status);
  EXPECT_NE(out.find("Imported 3 notes (0 new, 3 replaced)\n"), std::string::npos) << out;

  // A cell may hold diary text: on the terminal it is named by its size, and
  // quoted only when debugging.
  out = run("failing_row.csv", status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("Row 3: a value of 10 bytes in column \"date\" is not a valid date (line 4)"), std::string::npos)
      << out;
  EXPECT_EQ(out.find("2023-13-45"), std::string::npos) << out;
  EXPECT_EQ(out.find("Imported"), std::string::npos) << out;
  out = run("failing_row.csv", status, "1");
  EXPECT_NE(out.find("Row 3: \"2023-13-45\" in column \"date\" is not a valid date (line 4)"), std::string::npos) << out;

  out = run("no_such_file.csv", status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("Cannot read"), std::string::npos) << out;
}

// Batches store exactly what rows one at a time store, and fail the same way.
TEST_F(CsvImportTest, BatchesStoreWhatRowsOneAtATimeStore) {
  for (const auto& entry : fs::directory_iterator(PENWICK_SOURCE_DIR "/tests/fixtures/csv")) {
    SCOPED_TRACE(entry.path().filename().string());
    std::string errors[2];
    std::vector<Note> notes[2];
    for (int batches = 0; batches < 2; ++batches) {
      TearDown();
      fs::remove_all(dataDir());
      SetUp();
      try {
        errors[batches] = importFile(entry.path().string(), batches == 1);
      } catch (const std::exception& e) {  // a file refused before any row
        errors[batches] = e.what();
      }
      notes[batches] = reopened();
      EXPECT_EQ(penwick::testing::storedNotes(*store), notes[batches]) << "the rows shown match the journal";
      EXPECT_EQ(searchIndexFault(), "");
    }
    EXPECT_EQ(errors[1], errors[0]);
    EXPECT_EQ(notes[1], notes[0]);
  }
}

// Batches that replace stored notes, and a note twice in one batch: the
// search index holds each note's stored words, no others.
TEST_F(CsvImportTest, SearchIndexFollowsBatchesThatReplaceNotes) {
  ASSERT_EQ(importFile(fixture("three_rows.csv"), true), "");
  const fs::path again = root / "again.csv";
  {
    std::FILE* f = std::fopen(again.c_str(), "w");
    std::fputs("uuid,date,text,modifiedDate\n"
               "n1,2024-01-01T08:00:00Z,replaced once,2024-01-05T09:00:00Z\n"
               "n4,2024-01-04T08:00:00Z,a new one,2024-01-05T09:00:00Z\n"
               "n1,2024-01-01T08:00:00Z,replaced twice,2024-01-06T09:00:00Z\n",
               f);
    std::fclose(f);
  }
  ASSERT_EQ(importFile(again.string(), true), "");
  EXPECT_EQ(searchIndexFault(), "");
  sqlite3* db = nullptr;
  sqlite3_open_v2((dataDir() / "default.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  auto found = [db](const char* words) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT group_concat(uuid, ' ') FROM (SELECT uuid FROM Note WHERE rowid IN"
                           " (SELECT rowid FROM NoteText WHERE NoteText MATCH ?1) ORDER BY uuid)", -1, &s, nullptr);
    sqlite3_bind_text(s, 1, words, -1, SQLITE_STATIC);
    std::string uuids;
    if (sqlite3_step(s) == SQLITE_ROW && sqlite3_column_text(s, 0)) uuids = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    sqlite3_finalize(s);
    return uuids;
  };
  EXPECT_EQ(found("comma"), "");
  EXPECT_EQ(found("once"), "");
  EXPECT_EQ(found("replaced"), "n1");
  EXPECT_EQ(found("new OR hello OR lines"), "n2 n3 n4");
  sqlite3_close(db);
}

// A row that fails far into a long file: every row before it is stored,
// whether its text cannot be read or the journal refuses it.
TEST_F(CsvImportTest, FailingRowDeepInABatchKeepsEveryRowBeforeIt) {
  struct Case {
    const char* name;
    int failing;  // 1-based row
    bool refusedByTheJournal;
  } cases[] = {{"bad date in the third batch", 1207, false},
               {"refused by the journal in the second batch", 777, true},
               {"refused in the first row", 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    fs::remove_all(dataDir());
    SetUp();
    const fs::path file = root / "long.csv";
    {
      std::FILE* f = std::fopen(file.c_str(), "w");
      std::fputs("uuid,date,text,modifiedDate\n", f);
      for (int i = 1; i <= 1500; ++i) {
        const bool bad = i == c.failing && !c.refusedByTheJournal;
        std::fprintf(f, "r%d,%s,\"%s %d\",2024-01-01T00:00:00Z\n", i, bad ? "2024-13-45" : "2024-01-01T00:00:00Z",
                     i == c.failing ? "refuse" : "entry", i);
      }
      std::fclose(f);
    }
    if (c.refusedByTheJournal) {
      // Another program's rule that refuses one row.
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open((dataDir() / "default.sqlite").c_str(), &db), SQLITE_OK);
      ASSERT_EQ(sqlite3_exec(db,
                             "CREATE TRIGGER Refuse BEFORE INSERT ON Note WHEN new.text LIKE 'refuse%'"
                             " BEGIN SELECT RAISE(ABORT, 'refused'); END",
                             nullptr, nullptr, nullptr),
                SQLITE_OK);
      sqlite3_close(db);
    }
    notifications = 0;
    const std::string error = importFile(file.string(), true);
    const std::string row = "Row " + std::to_string(c.failing) + ": ";
    EXPECT_EQ(error.substr(0, row.size()), row) << error;
    EXPECT_NE(error.find("(line " + std::to_string(c.failing + 1) + ")"), std::string::npos) << error;
    const std::size_t before = static_cast<std::size_t>(c.failing - 1);
    EXPECT_EQ(store->rows().size(), before);
    EXPECT_EQ(reopened().size(), before);
    EXPECT_EQ(store->summary("r" + std::to_string(c.failing)), nullptr);
    if (before) {
      EXPECT_TRUE(store->summary("r" + std::to_string(c.failing - 1)));
    }
    // A notification per batch, not per row.
    EXPECT_LE(notifications, static_cast<int>(before / 100 + 2));
  }
}

// The window's save while penwick-cli imports 100,000 rows into the same
// journal: the window never waits for the lock, but a refused save asks the
// import to let it in, which it does before its next batch. So the import
// commits at most the rest of one batch between a refused save and its landing.
TEST_F(CsvImportTest, WindowSaveLandsDuringALongImportWithinOneBatch) {
  // penwick-cli is its own process: it cannot open a journal locked with this test's passphrase.
  if (std::getenv("PENWICK_TEST_LOCKED")) GTEST_SKIP() << "the import runs as penwick-cli";
  constexpr int kRows = 100000;
  const fs::path file = root / "long.csv";
  {
    std::FILE* f = std::fopen(file.c_str(), "w");
    std::fputs("uuid,date,text,modifiedDate\n", f);
    for (int i = 0; i < kRows; ++i)
      std::fprintf(f, "row-%d,2024-01-02T03:04:05Z,\"entry %d of a long import\",2024-01-02T03:04:05Z\n", i, i);
    std::fclose(f);
  }
  Note note = store->addNote();
  // The rows the import has committed, as a reader beside both sees them.
  auto storedRows = [] {
    sqlite3* db = nullptr;
    sqlite3_open_v2((dataDir() / "default.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM Note WHERE uuid LIKE 'row-%'", -1, &s, nullptr);
    const int n = s && sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
    sqlite3_finalize(s);
    sqlite3_close(db);
    return n;
  };
  const pid_t import = ::fork();
  ASSERT_GE(import, 0);
  if (import == 0) {
    ::setenv("XDG_DATA_HOME", home.dataHome().c_str(), 1);
    if (!::freopen("/dev/null", "w", stdout)) ::_exit(126);
    ::execl(PENWICK_BINARY_DIR "/penwick-cli", "penwick-cli", "import", file.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  auto running = [&] { return ::waitpid(import, &status, WNOHANG) == 0; };
  std::vector<int> waited;  // rows the import committed while a refused save waited
  int saves = 0;
  while (running()) {
    note.text = "typed during the import " + std::to_string(++saves);
    try {
      store->updateNote(note);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;  // landed at once: nothing to measure
    } catch (const StoreError& e) {
      ASSERT_EQ(e.code(), SQLITE_BUSY) << e.what();
    }
    const int before = storedRows();
    for (bool landed = false; !landed;) {
      try {
        store->updateNote(note);
        landed = true;
      } catch (const StoreError& e) {
        ASSERT_EQ(e.code(), SQLITE_BUSY) << e.what();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    const int after = storedRows();
    if (after < kRows) waited.push_back(after - before);  // landed while the import still ran
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "penwick-cli import failed";
  ASSERT_GE(waited.size(), 3u) << "too few saves met the import";
  // The batch in progress, and on a busy machine the next one too when the
  // import's thread runs first after the commit: never the rest of the import.
  EXPECT_LE(*std::max_element(waited.begin(), waited.end()), 2 * static_cast<int>(CSVImporter::kBatchRows))
      << ::testing::PrintToString(waited);
  EXPECT_EQ(store->find(note.uuid)->text, note.text);
  EXPECT_EQ(storedRows(), kRows);
}
