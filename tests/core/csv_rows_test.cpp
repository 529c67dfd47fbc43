// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "journal_files/csv_importer.h"
#include "journal_files/csv_rows.h"
#include "test_support.h"

using namespace penwick;

namespace {

using penwick::testing::errorOf;
using penwick::testing::TempDir;

// Puts CSV input through CsvRows in its two stages: construction checks the whole input and throws
// on a fault, then forEachRow hands out the rows as a Dict with the line where the row starts. The
// rowsOf helpers gather one pass into a vector of Row, so tests can compare whole results at once.
// Input comes as a string or through fromFile with a piece size, and a later test holds the two
// against each other. The text helper makes a std::string first, so that an expected Value holds a
// string and not a pointer.
Value text(const char* s) { return std::string(s); }

struct Row {
  Dict fields;
  std::size_t line;
  // Compares the line as well as the fields, so two passes that differ in nothing but a line
  // number are unequal.
  bool operator==(const Row&) const = default;
};

// Every row of one pass, checked against the count the check gave.
std::vector<Row> rowsOf(std::string data) {
  CsvRows rows(std::move(data));
  std::vector<Row> out;
  rows.forEachRow([&](const Dict& row, std::size_t line) { out.push_back({row, line}); });
  // This has to be an EXPECT: gtest's ASSERT macros return void and do not compile in a function
  // that returns a value.
  EXPECT_EQ(out.size(), rows.size()) << "the check and the pass count differently";
  return out;
}

// Works on an object the caller keeps and leaves out the count check; the piece test compares
// size() itself.
std::vector<Row> rowsOf(const CsvRows& rows) {
  std::vector<Row> out;
  rows.forEachRow([&](const Dict& row, std::size_t line) { out.push_back({row, line}); });
  return out;
}

std::vector<std::size_t> linesOf(const std::vector<Row>& rows) {
  std::vector<std::size_t> lines;
  for (const Row& r : rows) lines.push_back(r.line);
  return lines;
}

}  // namespace

TEST(CsvRows, RowsFollowTheHeaderWithTheirLines) {
  auto rows = rowsOf("uuid,text,n\n\"x\",hello,3\ny,\"multi\nline\",4.5\n");
  EXPECT_EQ(rows, (std::vector<Row>{{{{"uuid", text("x")}, {"text", text("hello")}, {"n", std::int64_t{3}}}, 2},
                                    {{{"uuid", text("y")}, {"text", text("multi\nline")}, {"n", 4.5}}, 3}}));
}

TEST(CsvRows, CheckAndPassAgreeOnCountAndLines) {
  const struct {
    const char* name;
    std::string input;
    bool empty;
    std::vector<std::size_t> lines;
  } cases[] = {
      {"empty file", "", true, {}},
      {"header only", "uuid,text\n", false, {}},
      {"byte-order mark, blank rows, no final line feed", "\xEF\xBB\xBF" "a\n1\n\n2", false, {2, 3, 4}},
      {"CRLF and a quoted line break", "a,b\r\n\"x\ny\",2\r\n3,4", false, {2, 4}},
      {"quoted blank lines", "a\n\"multi\n\nline\"\nz\n", false, {2, 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CsvRows(c.input).empty(), c.empty);
    EXPECT_EQ(linesOf(rowsOf(c.input)), c.lines);
  }
}

TEST(CsvRows, ImportedColumnsKeepTheirTextOthersBecomeNumbers) {
  auto rows = rowsOf("uuid,date,text,modifiedDate,score\n12345,20240101,2024,1.50,7\n");
  // As a number, 1.50 would lose its final zero, so the four imported columns stay strings even
  // where they look numeric. The score column becomes an integer.
  EXPECT_EQ(rows.at(0).fields, (Dict{{"uuid", text("12345")},
                                     {"date", text("20240101")},
                                     {"text", text("2024")},
                                     {"modifiedDate", text("1.50")},
                                     {"score", std::int64_t{7}}}));
}

TEST(CsvRows, RepeatedColumnTakesTheLaterValueAndExtraFieldsAreIgnored) {
  EXPECT_EQ(rowsOf("text,uuid,text\nold,u,new,extra,more\n").at(0).fields,
            (Dict{{"text", text("new")}, {"uuid", text("u")}}));
}

TEST(CsvRows, CrlfFileReadsLikeLfFile) {
  std::string lf = "uuid,date,text,modifiedDate\na,2024-01-01,\"two\nlines\",2024-01-02\nb,2024-01-03,x,2024-01-04\n";
  std::string crlf = "uuid,date,text,modifiedDate\r\na,2024-01-01,\"two\nlines\",2024-01-02\r\n"
                     "b,2024-01-03,x,2024-01-04\r\n";
  EXPECT_EQ(rowsOf(crlf), rowsOf(lf));
}

TEST(CsvRows, FaultAnywhereFailsTheCheckNamingItsLine) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a,b,c\n1,2,3\n\"x\ny\",2\n", "line 3 has 2 fields, fewer than the 3 columns of the header"},
      {"a,b\n1,2\n\n", "line 3 has 1 field, fewer than the 2 columns of the header"},
      {"a,b\n1,2\n\n3,4\n", "line 3 has 1 field, fewer than the 2 columns of the header"},
      {"a,b\n1,2\n3,\"open\n", "a quoted field opens on line 3 and is never closed"},
      {"a,b\n1,2\n3,caf\xE9\n", "the file is not valid UTF-8 (malformed byte sequence at line 3)"},
  };
  // No pass is made here, so the constructor alone has to find the fault, even behind good rows.
  for (const auto& [input, message] : cases) EXPECT_EQ(errorOf([&] { CsvRows rows(input); }), message);
  // With a single column a blank line is a row like any other.
  EXPECT_EQ(CsvRows("a\n1\n\n2").size(), 3u);
}

// A file is read from disk in pieces cut after a record's line feed: whatever
// the piece size, it reads as the same text held whole does, errors included.
TEST(CsvRows, FileReadInPiecesReadsAsTheWholeText) {
  const std::string inputs[] = {
      "uuid,text\n\"x\",hello\ny,\"multi\nline\",4.5\n",
      "\xEF\xBB\xBF\"uuid\",text\n\"a\"\"b\nc\",\"\"\"\n\"\"\"\n,\n\n",
      "a,b\r\n\"x\r\ny\",2\r\n3,\"q\"\"\"\"\",4\r\n5,6",
      "a,b\n\"stray\"text\nmore,x\n1,\"\n\",\n",
      "a\n\xEF\xBB\xBF\"b\nc\"\n\xC3\xA9t\xC3\xA9\n",
      "a,b\n1,2\r3,\"4\n\"\n",
      "a\n\"no end\n",
      "a,b,c\n1,2,3\n\"x\ny\",2\n",
      "a,b\n1,2\n3,caf\xE9\n",
      "",
      "\n",
  };
  TempDir dir;
  for (std::size_t i = 0; i < std::size(inputs); ++i) {
    const std::string& input = inputs[i];
    const std::string path = dir.write("in" + std::to_string(i) + ".csv", input).string();
    std::string wholeError = errorOf([&] { CsvRows whole(input); });
    // 64 bytes is more than each input holds; the small sizes split the longer records.
    for (std::size_t piece : {1, 2, 3, 5, 7, 64}) {
      SCOPED_TRACE("input " + std::to_string(i) + ", pieces of " + std::to_string(piece));
      if (!wholeError.empty()) {
        // The messages must be equal to the letter, so line numbers have to carry on across
        // pieces.
        EXPECT_EQ(errorOf([&] { CsvRows::fromFile(path, piece); }), wholeError);
        continue;
      }
      CsvRows whole(input);
      CsvRows file = CsvRows::fromFile(path, piece);
      EXPECT_EQ(file.size(), whole.size());
      EXPECT_EQ(file.empty(), whole.empty());
      EXPECT_EQ(rowsOf(file), rowsOf(whole));
    }
  }
}

TEST(CsvRows, FileChangedAfterItsCheckGivesNoRow) {
  TempDir dir;
  const std::string path = dir.write("in.csv", "uuid,text\na,one\n").string();
  CsvRows rows = CsvRows::fromFile(path);
  // The new file begins with the very bytes that were checked and adds one record. A pass that
  // handed out rows before noticing the change would give row a, and the count at the end would
  // not be 0.
  dir.write("in.csv", "uuid,text\na,one\nb,two\n");
  std::size_t handed = 0;
  try {
    rows.forEachRow([&](const Dict&, std::size_t) { ++handed; });
    ADD_FAILURE() << "no error";
  } catch (const CsvFileError& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot read \"" + path + "\": it changed after it was checked; import it again");
  }
  EXPECT_EQ(handed, 0u);
}
