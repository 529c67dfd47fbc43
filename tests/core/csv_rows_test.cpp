// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "journal_files/csv_rows.h"
#include "test_support.h"

using namespace penwick;

namespace {

using penwick::testing::errorOf;

Value text(const char* s) { return std::string(s); }

struct Row {
  Dict fields;
  std::size_t line;
  bool operator==(const Row&) const = default;
};

// Every row of one pass, checked against the count the check gave.
std::vector<Row> rowsOf(std::string data) {
  CsvRows rows(std::move(data));
  std::vector<Row> out;
  rows.forEachRow([&](const Dict& row, std::size_t line) { out.push_back({row, line}); });
  EXPECT_EQ(out.size(), rows.size()) << "the check and the pass count differently";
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
  for (const auto& [input, message] : cases) EXPECT_EQ(errorOf([&] { CsvRows rows(input); }), message);
  // With a single column a blank line is a row like any other.
  EXPECT_EQ(CsvRows("a\n1\n\n2").size(), 3u);
}
