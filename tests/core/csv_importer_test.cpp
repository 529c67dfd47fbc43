// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>

#include "journal_files/csv_importer.h"
#include "test_support.h"

using namespace penwick;
namespace fs = std::filesystem;

namespace {

using penwick::testing::errorOf;
using penwick::testing::TempDir;

Value text(const char* s) { return std::string(s); }

// Runs the event loop until `done` holds or five seconds have passed.
void waitFor(const std::function<bool()>& done) {
  // A nested event loop lets queued results and timers be handled while the test waits. A timeout
  // returns just like success, so callers must check the awaited state afterwards.
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (done()) loop.quit();
  });
  poll.start(2);
  // Passing the loop as receiver ties this timer to it: if the wait ends early and the loop is
  // destroyed, the pending quit is dropped with it.
  QTimer::singleShot(5000, &loop, &QEventLoop::quit);
  loop.exec();
}

// Two rows with distinct uuids. Several tests rely on the count, since progress is a fraction of
// it: one imported row gives 1/2 = 0.5.
const char* kTwoRows =
    "uuid,date,text,modifiedDate\n"
    "a,2024-01-01,first,2024-01-02\n"
    "b,2024-02-01,second,2024-02-02\n";

}  // namespace

TEST(CSVImporter, CountsRowsAndProgress) {
  TempDir dir;
  std::vector<std::string> stored;
  // This callback stands in for the store. It gets one row at a time plus the column list, and
  // recording the uuids shows both that each row arrived and in which order.
  CSVImporter importer([&](const Dict& row, const std::vector<std::string>& columns) {
    EXPECT_EQ(columns, CSVImporter::importColumns());
    stored.push_back(std::get<std::string>(*find(row, "uuid")));
  });
  auto rows = importer.readCsvSync(dir.write("a.csv", kTwoRows));
  EXPECT_EQ(importer.totalRows(), 2);
  EXPECT_EQ(importer.importedRows(), 0);
  EXPECT_EQ(importer.progress(), 0);
  std::vector<double> seen;
  auto record = [&](double progress) { seen.push_back(progress); };
  importer.importRows(*rows, record);
  // Progress is reported after each row as imported / total: 1/2, then 2/2.
  EXPECT_EQ(seen, (std::vector<double>{0.5, 1.0}));
  EXPECT_EQ(stored, (std::vector<std::string>{"a", "b"}));
  // Importing again counts on; reading again resets the counts but not progress.
  seen.clear();
  importer.importRows(*rows, record);
  // The imported count carries on from 2 while the total stays 2, so the values pass 1.0: 3/2,
  // then 4/2.
  EXPECT_EQ(seen, (std::vector<double>{1.5, 2.0}));
  importer.readCsvSync(dir.write("b.csv", "uuid\nx\ny\nz\nw\n"));
  EXPECT_EQ(importer.totalRows(), 4);
  EXPECT_EQ(importer.importedRows(), 0);
  // The old 4/2 stays visible until a row is imported. The next row then computes 1/4 from the
  // fresh counts, which gives the 0.25 below.
  EXPECT_EQ(importer.progress(), 2.0);
  EXPECT_EQ(importer.importRowDict({{"uuid", text("x")}}, CSVImporter::importColumns()), 0.25);
}

TEST(CSVImporter, FailedReadOrEmptyFileLeavesTheCountersAlone) {
  TempDir dir;
  // With no store callback a row still counts as imported, so the counters can be tested without
  // storing anything.
  CSVImporter importer(nullptr);
  importer.readCsvSync(dir.write("a.csv", kTwoRows));
  // Leaves the counters at 1 of 2, values that differ from both zero and complete, so a reset or
  // an overwrite by a later read would show.
  importer.importRowDict({{"uuid", text("a")}}, CSVImporter::importColumns());

  // Neither a pipe (opening it would wait for a writer) nor a device that never
  // ends is read; nor a file too large to hold (sparse here: no disk used).
  const std::string fifo = (dir.path() / "pipe.csv").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string huge = dir.write("huge.csv", "");
  // 300 << 20 is 300 times 1,048,576 bytes, above the 256 MB limit. The expected message counts MB
  // in the same unit.
  fs::resize_file(huge, std::uintmax_t{300} << 20);

  const std::vector<std::pair<std::string, std::string>> bad = {
      {dir.write("short.csv", "a,b\n1\n"), "line 2 has 1 field"},
      {dir.write("latin1.csv", "uuid,text\nx,caf\xE9\n"), "not valid UTF-8 (malformed byte sequence at line 2)"},
      {(dir.path() / "missing.csv").string(), "No such file or directory"},
      {dir.path().string(), "it is a folder, not a file"},
      {fifo, "it is a pipe, not a file"},
      {"/dev/zero", "it is a device, not a file"},
      {huge, "it is 300 MB; files up to 256 MB can be imported"},
      {dir.write("open.csv", "uuid,text\na,\"fine\"\nb,\"never\nclosed, \"\"\n\nc,x\n"),
       "a quoted field opens on line 3 and is never closed"},
  };
  for (const auto& [path, why] : bad) {
    std::string message = errorOf([&] { importer.readCsvSync(path); });
    EXPECT_TRUE(message.starts_with("Cannot read \"" + path + "\": ")) << message;
    EXPECT_NE(message.find(why), std::string::npos) << message;
  }
  // Zero bytes is not an error: the read returns a non-null, empty row list and leaves the
  // counters at 1 of 2.
  auto empty = importer.readCsvSync(dir.write("empty.csv", ""));
  EXPECT_TRUE(empty->empty());
  EXPECT_EQ(importer.totalRows(), 2);
  EXPECT_EQ(importer.importedRows(), 1);
  EXPECT_EQ(importer.progress(), 0.5);

  // A file with a header and no row is refused; the counters stay as they were.
  EXPECT_NE(errorOf([&] { importer.readCsvSync(dir.write("header.csv", "uuid,date,text,modifiedDate\n")); })
                .find("it has no rows to import, only a header line"),
            std::string::npos);
  EXPECT_EQ(importer.totalRows(), 2);
  EXPECT_EQ(importer.importedRows(), 1);
}

TEST(CSVImporter, FaultInTheLastRowStoresNothing) {
  TempDir dir;
  std::string good = "uuid,date,text,modifiedDate\n";
  for (int i = 0; i < 200; ++i) good += "id" + std::to_string(i) + ",2024-01-01,\"a, b\nc\",2024-01-02\n";
  int stored = 0;
  CSVImporter importer([&](const Dict&, const std::vector<std::string>&) { ++stored; });
  const std::pair<const char*, const char*> faults[] = {
      {"short,2024-01-01\n", "line 402 has 2 fields"},
      {"bad,2024-01-01,caf\xE9,2024-01-02\n", "at line 402"},
      {"open,2024-01-01,\"never closed\n", "opens on line 402"},
  };
  // The read has to throw before importRows is entered. If rows were handed on while still being
  // parsed, 200 of them would be stored before the fault was met.
  for (const auto& [last, why] : faults) {
    // The whole flow: read, then import what was read.
    std::string message = errorOf([&] { importer.importRows(*importer.readCsvSync(dir.write("f.csv", good + last))); });
    EXPECT_NE(message.find(why), std::string::npos) << message;
    EXPECT_EQ(stored, 0) << why;
  }
}

TEST(CSVImporter, CountsNewAndReplacedNotesFromZeroOnEachImport) {
  TempDir dir;
  // Row b is already present and row a is not, so one import produces one replaced and one new
  // note.
  std::set<std::string> stored{"b"};
  CSVImporter importer([&](const Dict& row, const std::vector<std::string>&) {
    stored.insert(std::get<std::string>(*find(row, "uuid")));
  }, [&](const std::string& uuid) { return stored.contains(uuid); });
  auto rows = importer.readCsvSync(dir.write("a.csv", kTwoRows));
  EXPECT_EQ(CSVImporter::readySummary(*rows), "2 entries ready to import");
  importer.importRows(*rows);
  EXPECT_EQ(importer.importSummary(), "Imported 2 notes (1 new, 1 replaced)");
  // Restarting clears the imported, new and replaced counts but keeps the total of 2, so the next
  // single row gives 1/2. That row is a, stored by the first import, and so counts as replaced.
  importer.restart();
  EXPECT_EQ(importer.progress(), 0.0);
  importer.importRowDict({{"uuid", text("a")}}, CSVImporter::importColumns());
  EXPECT_EQ(importer.importSummary(), "Imported 1 note (0 new, 1 replaced)");
  EXPECT_EQ(importer.progress(), 0.5);
  auto one = importer.readCsvSync(dir.write("b.csv", "uuid,date,text,modifiedDate\nz,2024-01-01,t,2024-01-01\n"));
  EXPECT_EQ(CSVImporter::readySummary(*one), "1 entry ready to import");
}

TEST(CSVImporter, FailingRowNamesRowAndLineAndEndsTheImport) {
  TempDir dir;
  std::vector<std::string> stored;
  CSVImporter importer([&](const Dict& row, const std::vector<std::string>&) {
    const std::string& uuid = std::get<std::string>(*find(row, "uuid"));
    // Throwing from the store callback simulates a row that cannot be stored.
    if (uuid == "b") throw std::runtime_error("bad date");
    stored.push_back(uuid);
  });
  auto rows = importer.readCsvSync(dir.write("a.csv", "uuid,text\na,\"x\ny\"\nb,z\nc,w\nd,v\n"));
  EXPECT_EQ(errorOf([&] { importer.importRows(*rows); }), "Row 2: bad date (line 4)");
  EXPECT_EQ(stored, (std::vector<std::string>{"a"}));
  // The failing row is not counted and c and d are never tried, so progress stops at 1/4.
  EXPECT_EQ(importer.importedRows(), 1);
  EXPECT_EQ(importer.progress(), 0.25);
}

TEST(CSVImporter, ReadsInTheBackgroundAndDeliversOnTheMainThread) {
  TempDir dir;
  CSVImporter importer(nullptr);
  CsvRowsPtr rows;
  std::string error;
  bool onMainThread = false;
  importer.readCsv(
      dir.write("a.csv", kTwoRows),
      [&](CsvRowsPtr r) {
        rows = r;
        // Compared inside the callback, because only there is the current thread the one that
        // delivers.
        onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
      },
      [&](const std::string& e) { error = e; });
  EXPECT_EQ(importer.totalRows(), 0) << "counters change only when the result arrives";
  waitFor([&] { return rows != nullptr; });
  // Stops the test here if the wait timed out, since rows is dereferenced below.
  ASSERT_TRUE(rows);
  EXPECT_TRUE(onMainThread);
  EXPECT_EQ(rows->size(), 2u);
  EXPECT_EQ(importer.totalRows(), 2);

  // A failed read reaches only the error callback, and the total from the earlier read stays.
  importer.readCsv((dir.path() / "gone.csv").string(), [&](CsvRowsPtr) { ADD_FAILURE(); },
                   [&](const std::string& e) { error = e; });
  waitFor([&] { return !error.empty(); });
  EXPECT_NE(error.find("gone.csv"), std::string::npos);
  EXPECT_EQ(importer.totalRows(), 2);
}

TEST(CSVImporter, OnlyTheLatestReadIsDelivered) {
  TempDir dir;
  std::string big = "uuid,text\n";
  // More than 5 MB of rows, so that this read is likely still running when the small one starts.
  for (int i = 0; i < 50000; ++i) big += "id" + std::to_string(i) + ",\"" + std::string(100, 'x') + "\"\n";
  std::vector<std::size_t> delivered;
  CSVImporter importer(nullptr);
  importer.readCsv(dir.write("big.csv", big), [&](CsvRowsPtr t) { delivered.push_back(t->size()); }, nullptr);
  importer.readCsv(dir.write("small.csv", "uuid,text\na,b\n"),
                   [&](CsvRowsPtr t) { delivered.push_back(t->size()); }, nullptr);
  waitFor([&] { return !delivered.empty(); });
  // Give the older read time to finish; its result must not arrive.
  QEventLoop loop;
  QTimer::singleShot(500, &loop, &QEventLoop::quit);
  loop.exec();
  // Sizes tell the reads apart: the small file has 1 row, the big one 50000.
  EXPECT_EQ(delivered, (std::vector<std::size_t>{1}));
  EXPECT_EQ(importer.totalRows(), 1);

  bool called = false;
  {
    // The importer is destroyed right after its read starts. The flag lives outside the block, so
    // a late callback would be recorded in a live variable.
    CSVImporter gone(nullptr);
    gone.readCsv(dir.write("c.csv", kTwoRows), [&](CsvRowsPtr) { called = true; }, nullptr);
  }
  QTimer::singleShot(200, &loop, &QEventLoop::quit);
  loop.exec();
  EXPECT_FALSE(called) << "a result arrived for an importer that no longer exists";
}
