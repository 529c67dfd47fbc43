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

#include "test_support.h"
#include "utils/csv_importer.h"

using namespace penwick;
namespace fs = std::filesystem;

namespace {

using penwick::testing::errorOf;
using penwick::testing::TempDir;

Value text(const char* s) { return std::string(s); }

// Runs the event loop until `done` holds or five seconds have passed.
void waitFor(const std::function<bool()>& done) {
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (done()) loop.quit();
  });
  poll.start(2);
  QTimer::singleShot(5000, &loop, &QEventLoop::quit);
  loop.exec();
}

const char* kTwoRows =
    "uuid,date,text,modifiedDate\n"
    "a,2024-01-01,first,2024-01-02\n"
    "b,2024-02-01,second,2024-02-02\n";

}  // namespace

TEST(CsvTable, HeaderIsElementZeroAndRowsFollowIt) {
  CsvTable t = parseCsvTable("uuid,text,n\n\"x\",hello,3\ny,\"multi\nline\",4.5\n");
  ASSERT_EQ(t.rows.size(), 3u);
  EXPECT_EQ(t.rows[0], (Dict{{"uuid", text("uuid")}, {"text", text("text")}, {"n", text("n")}}));
  EXPECT_EQ(t.rows[1], (Dict{{"uuid", text("x")}, {"text", text("hello")}, {"n", std::int64_t{3}}}));
  EXPECT_EQ(t.rows[2], (Dict{{"uuid", text("y")}, {"text", text("multi\nline")}, {"n", 4.5}}));
  EXPECT_EQ(t.lines, (std::vector<std::size_t>{1, 2, 3}));
}

TEST(CsvTable, ImportedColumnsKeepTheirTextOthersBecomeNumbers) {
  CsvTable t = parseCsvTable("uuid,date,text,modifiedDate,score\n12345,20240101,2024,1.50,7\n");
  EXPECT_EQ(t.rows[1], (Dict{{"uuid", text("12345")},
                             {"date", text("20240101")},
                             {"text", text("2024")},
                             {"modifiedDate", text("1.50")},
                             {"score", std::int64_t{7}}}));
}

TEST(CsvTable, RepeatedColumnTakesTheLaterValueAndExtraFieldsAreIgnored) {
  CsvTable t = parseCsvTable("text,uuid,text\nold,u,new,extra,more\n");
  EXPECT_EQ(t.rows[0], (Dict{{"text", text("text")}, {"uuid", text("uuid")}}));
  EXPECT_EQ(t.rows[1], (Dict{{"text", text("new")}, {"uuid", text("u")}}));
}

TEST(CsvTable, CrlfFileReadsLikeLfFile) {
  std::string lf = "uuid,date,text,modifiedDate\na,2024-01-01,\"two\nlines\",2024-01-02\nb,2024-01-03,x,2024-01-04\n";
  std::string crlf = "uuid,date,text,modifiedDate\r\na,2024-01-01,\"two\nlines\",2024-01-02\r\n"
                     "b,2024-01-03,x,2024-01-04\r\n";
  EXPECT_EQ(parseCsvTable(crlf).rows, parseCsvTable(lf).rows);
}

TEST(CsvTable, ShortRecordFailsTheWholeReadNamingItsLine) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a,b,c\n1,2,3\n\"x\ny\",2\n", "line 3 has 2 fields, fewer than the 3 columns of the header"},
      {"a,b\n1,2\n\n", "line 3 has 1 field, fewer than the 2 columns of the header"},
      {"a,b\n1,2\n\n3,4\n", "line 3 has 1 field, fewer than the 2 columns of the header"},
  };
  for (const auto& [input, message] : cases) EXPECT_EQ(errorOf([&] { parseCsvTable(input); }), message);
  // With a single column a blank line is a row like any other.
  EXPECT_EQ(parseCsvTable("a\n1\n\n2").rows.size(), 4u);
}

TEST(CSVImporter, CountsRowsAndProgress) {
  TempDir dir;
  std::vector<std::string> stored;
  CSVImporter importer([&](const Dict& row, const std::vector<std::string>& columns) {
    EXPECT_EQ(columns, CSVImporter::importColumns());
    stored.push_back(std::get<std::string>(*find(row, "uuid")));
  });
  auto table = importer.readCsvSync(dir.write("a.csv", kTwoRows));
  EXPECT_EQ(importer.totalRows(), 2);
  EXPECT_EQ(importer.importedRows(), 0);
  EXPECT_EQ(importer.progress(), 0);
  EXPECT_EQ(importer.importRow(*table, 1), 0.5);
  EXPECT_EQ(importer.importRow(*table, 2), 1.0);
  EXPECT_EQ(stored, (std::vector<std::string>{"a", "b"}));
  // Importing again counts on; reading again resets the counts but not progress.
  EXPECT_EQ(importer.importRow(*table, 1), 1.5);
  importer.readCsvSync(dir.write("b.csv", "uuid\nx\ny\nz\nw\n"));
  EXPECT_EQ(importer.totalRows(), 4);
  EXPECT_EQ(importer.importedRows(), 0);
  EXPECT_EQ(importer.progress(), 1.5);
  EXPECT_EQ(importer.importRowDict({{"uuid", text("x")}}, CSVImporter::importColumns()), 0.25);
}

TEST(CSVImporter, FailedReadOrEmptyFileLeavesTheCountersAlone) {
  TempDir dir;
  CSVImporter importer(nullptr);
  auto table = importer.readCsvSync(dir.write("a.csv", kTwoRows));
  importer.importRow(*table, 1);

  // Neither a pipe (opening it would wait for a writer) nor a device that never
  // ends is read; nor a file too large to hold (sparse here: no disk used).
  const std::string fifo = (dir.path() / "pipe.csv").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string huge = dir.write("huge.csv", "");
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
  auto empty = importer.readCsvSync(dir.write("empty.csv", ""));
  EXPECT_TRUE(empty->rows.empty());
  EXPECT_EQ(importer.totalRows(), 2);
  EXPECT_EQ(importer.importedRows(), 1);
  EXPECT_EQ(importer.progress(), 0.5);

  auto headerOnly = importer.readCsvSync(dir.write("header.csv", "uuid,date,text,modifiedDate\n"));
  EXPECT_EQ(headerOnly->rows.size(), 1u);
  EXPECT_EQ(importer.totalRows(), 0);
  EXPECT_EQ(importer.importedRows(), 0);
}

TEST(CSVImporter, CountsNewAndReplacedNotesFromZeroOnEachImport) {
  TempDir dir;
  std::set<std::string> stored{"b"};
  CSVImporter importer([&](const Dict& row, const std::vector<std::string>&) {
    stored.insert(std::get<std::string>(*find(row, "uuid")));
  }, [&](const std::string& uuid) { return stored.contains(uuid); });
  auto table = importer.readCsvSync(dir.write("a.csv", kTwoRows));
  EXPECT_EQ(CSVImporter::readySummary(*table), "2 entries ready to import");
  for (std::size_t i = 1; i < table->rows.size(); ++i) importer.importRow(*table, i);
  EXPECT_EQ(importer.importSummary(), "Imported 2 notes (1 new, 1 replaced)");
  importer.restart();
  EXPECT_EQ(importer.progress(), 0.0);
  importer.importRow(*table, 1);
  EXPECT_EQ(importer.importSummary(), "Imported 1 note (0 new, 1 replaced)");
  EXPECT_EQ(importer.progress(), 0.5);
  auto one = importer.readCsvSync(dir.write("b.csv", "uuid,date,text,modifiedDate\nz,2024-01-01,t,2024-01-01\n"));
  EXPECT_EQ(CSVImporter::readySummary(*one), "1 entry ready to import");
}

TEST(CSVImporter, FailingRowNamesRowAndLineAndCountsNothing) {
  TempDir dir;
  CSVImporter importer([](const Dict& row, const std::vector<std::string>&) {
    if (std::get<std::string>(*find(row, "uuid")) == "b") throw std::runtime_error("bad date");
  });
  auto table = importer.readCsvSync(dir.write("a.csv", "uuid,text\na,\"x\ny\"\nb,z\n"));
  importer.importRow(*table, 1);
  EXPECT_EQ(errorOf([&] { importer.importRow(*table, 2); }), "Row 2: bad date (line 4)");
  EXPECT_EQ(importer.importedRows(), 1);
  EXPECT_EQ(importer.progress(), 0.5);
}

TEST(CSVImporter, ReadsInTheBackgroundAndDeliversOnTheMainThread) {
  TempDir dir;
  CSVImporter importer(nullptr);
  CsvTablePtr table;
  std::string error;
  bool onMainThread = false;
  importer.readCsv(
      dir.write("a.csv", kTwoRows),
      [&](CsvTablePtr t) {
        table = t;
        onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
      },
      [&](const std::string& e) { error = e; });
  EXPECT_EQ(importer.totalRows(), 0) << "counters change only when the result arrives";
  waitFor([&] { return table != nullptr; });
  ASSERT_TRUE(table);
  EXPECT_TRUE(onMainThread);
  EXPECT_EQ(table->rows.size(), 3u);
  EXPECT_EQ(importer.totalRows(), 2);

  importer.readCsv((dir.path() / "gone.csv").string(), [&](CsvTablePtr) { ADD_FAILURE(); },
                   [&](const std::string& e) { error = e; });
  waitFor([&] { return !error.empty(); });
  EXPECT_NE(error.find("gone.csv"), std::string::npos);
  EXPECT_EQ(importer.totalRows(), 2);
}

TEST(CSVImporter, OnlyTheLatestReadIsDelivered) {
  TempDir dir;
  std::string big = "uuid,text\n";
  for (int i = 0; i < 50000; ++i) big += "id" + std::to_string(i) + ",\"" + std::string(100, 'x') + "\"\n";
  std::vector<std::size_t> delivered;
  CSVImporter importer(nullptr);
  importer.readCsv(dir.write("big.csv", big), [&](CsvTablePtr t) { delivered.push_back(t->rows.size()); }, nullptr);
  importer.readCsv(dir.write("small.csv", "uuid,text\na,b\n"),
                   [&](CsvTablePtr t) { delivered.push_back(t->rows.size()); }, nullptr);
  waitFor([&] { return !delivered.empty(); });
  // Give the older read time to finish; its result must not arrive.
  QEventLoop loop;
  QTimer::singleShot(500, &loop, &QEventLoop::quit);
  loop.exec();
  EXPECT_EQ(delivered, (std::vector<std::size_t>{2}));
  EXPECT_EQ(importer.totalRows(), 1);

  bool called = false;
  {
    CSVImporter gone(nullptr);
    gone.readCsv(dir.write("c.csv", kTwoRows), [&](CsvTablePtr) { called = true; }, nullptr);
  }
  QTimer::singleShot(200, &loop, &QEventLoop::quit);
  loop.exec();
  EXPECT_FALSE(called) << "a result arrived for an importer that no longer exists";
}
