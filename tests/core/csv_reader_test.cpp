// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "journal_files/csv_reader.h"

using namespace penwick;

namespace {

using Record = std::vector<Value>;

// Every record with the number rule applied.
std::vector<Record> readValues(std::string_view data) {
  // Collects the values of each record, since the reader hands records to a callback one at a time
  // instead of returning them.
  std::vector<Record> records;
  readCsvRecords(data, [&](std::span<CsvField> fields, std::size_t) {
    auto& record = records.emplace_back();
    for (auto& f : fields) record.push_back(csvValue(f));
  });
  return records;
}

struct ReadCase {
  const char* name;
  std::string input;
  std::vector<Record> expected;
};

// Renders records for failure messages so that values of different types look different: text 12
// prints as '12', integer 12 bare, and a real is followed by (real).
std::string show(const std::vector<Record>& records) {
  std::string out;
  for (const auto& r : records) {
    out += "[";
    for (const auto& v : r) {
      out += v.index() == 1 ? "'" + toText(v) + "'" : toText(v);
      out += v.index() == 3 ? "(real) " : " ";
    }
    out += "]\n";
  }
  return out;
}

// Each entry gives a name, the raw input and the expected records. A final line end closes the
// last record without adding another, so "a\n\n" gives two records, not three. In the four-quote
// field the outer pair delimits and the inner pair stands for one quote. 99999999999999999999
// exceeds the 64-bit maximum of about 9.2e18, so it becomes the real 1e20.
const std::vector<ReadCase> kReadCases = {
    {"plain", "a,b\nc,d\n", {{"a", "b"}, {"c", "d"}}},
    {"no final line feed", "a,b\nc,d", {{"a", "b"}, {"c", "d"}}},
    {"empty input", "", {}},
    {"comma inside quotes", "\"x,y\",z", {{"x,y", "z"}}},
    {"line breaks inside quotes", "\"one\ntwo\n\",b\nc,d", {{"one\ntwo\n", "b"}, {"c", "d"}}},
    {"doubled quotes", "\"say \"\"hi\"\"\",\"\"\"\"", {{"say \"hi\"", "\""}}},
    {"empty fields", ",,\n\"\",x,", {{"", "", ""}, {"", "x", ""}}},
    {"blank line is one empty field", "a\n\nb", {{"a"}, {""}, {"b"}}},
    {"two final line feeds leave a blank record", "a\n\n", {{"a"}, {""}}},
    {"lone line feed", "\n", {{""}}},
    {"crlf ends records", "a,b\r\nc,\"d\"\r\n", {{"a", "b"}, {"c", "d"}}},
    {"crlf and lf mixed", "a\r\nb\nc", {{"a"}, {"b"}, {"c"}}},
    {"lone cr ends a record", "a\rb,c\r\n", {{"a"}, {"b", "c"}}},
    {"lines ending in cr only", "uuid,text\rx,\"one\rtwo\"\ry,z\r", {{"uuid", "text"}, {"x", "one\rtwo"}, {"y", "z"}}},
    {"cr, then crlf, then lf", "a\r\rb\r\nc\n", {{"a"}, {""}, {"b"}, {"c"}}},
    {"crlf inside quotes is kept", "\"x\r\ny\"\r\n", {{"x\r\ny"}}},
    {"byte-order mark skipped", "\xEF\xBB\xBFuuid,text\n", {{"uuid", "text"}}},
    {"byte-order mark alone", "\xEF\xBB\xBF", {}},
    {"multi-byte text as is", "é,日本語,😀\n\"Привет, мир\"", {{"é", "日本語", "😀"}, {"Привет, мир"}}},
    {"integers", "12,-3,+7,007,0", {{12LL, -3LL, 7LL, 7LL, 0LL}}},
    {"reals", "4.5,1e3,-2.5E-1,1.,.5", {{4.5, 1000.0, -0.25, 1.0, 0.5}}},
    {"integer too big for 64 bits is real", "99999999999999999999", {{1e20}}},
    {"not numbers", "12a, 12,12 ,1e,.,-,0x1F,inf,nan,1_000",
     {{"12a", " 12", "12 ", "1e", ".", "-", "0x1F", "inf", "nan", "1_000"}}},
    {"quoted digits stay text", "\"12\",\"4.5\"", {{"12", "4.5"}}},
    {"quote inside an unquoted field is kept", "ab\"c\"d,e", {{"ab\"c\"d", "e"}}},
    {"blank before a quote makes an unquoted field", " \"a\",b", {{" \"a\"", "b"}}},
};

}  // namespace

TEST(CsvReader, ReadsRecordsAndFields) {
  for (const auto& c : kReadCases) {
    auto got = readValues(c.input);
    // Equality covers the type held as well as the value, so an integer 1 does not match the real
    // 1.0 expected for "1.".
    EXPECT_EQ(got, c.expected) << c.name << "\n got:\n" << show(got) << " expected:\n" << show(c.expected);
  }
}

TEST(CsvReader, RefusesAQuoteThatIsNeverClosedNamingItsLine) {
  const std::vector<std::pair<std::string, std::size_t>> cases = {
      {"\"abc\ndef,g\n", 1},
      {"h\na,\"b\"\nc,\"d\ne\nf", 3},
      {"a,b\nc,\"x\"\"", 2},  // the last quote is an escaped one
      {"a\n\"\"\"", 2},
  };
  for (const auto& [input, line] : cases) {
    try {
      readCsvRecords(input, [](std::span<CsvField>, std::size_t) {});
      // Reached only when nothing was thrown. PrintToString escapes line breaks and odd bytes,
      // which keeps the message readable.
      ADD_FAILURE() << "accepted " << ::testing::PrintToString(input);
    } catch (const CsvError& e) {
      EXPECT_EQ(e.line(), line) << ::testing::PrintToString(input);
      EXPECT_EQ(e.reason(), CsvError::Reason::kUnclosedQuote);
      EXPECT_EQ(std::string(e.what()), "a quoted field opens on line " + std::to_string(line) + " and is never closed");
    }
  }
}

// "quoted"trailing would be stored as quotedtrailing: refused, with its line.
TEST(CsvReader, RefusesTextAfterAClosingQuoteNamingItsLine) {
  const std::vector<std::pair<std::string, std::size_t>> cases = {
      {"\"abc\"def,g", 1},
      {"uuid,text\na1,\"quoted\"trailing\n", 2},
      {"h\r\"a\" ,b\r", 2},
      {"h\n\"multi\nline\"x\n", 3},  // where the stray text is
  };
  for (const auto& [input, line] : cases) {
    try {
      readCsvRecords(input, [](std::span<CsvField>, std::size_t) {});
      ADD_FAILURE() << "accepted " << ::testing::PrintToString(input);
    } catch (const CsvError& e) {
      EXPECT_EQ(e.reason(), CsvError::Reason::kTextAfterQuote);
      EXPECT_EQ(std::string(e.what()), "line " + std::to_string(line) + " has text after the closing quote of a field")
          << ::testing::PrintToString(input);
    }
  }
}

TEST(CsvReader, GivesTheLineEachRecordStartsOn) {
  std::vector<std::size_t> lines;
  readCsvRecords("h1,h2\n\"a\nb\",x\r\n\n\"c\r\n\nd\"\nlast",
                 [&](std::span<CsvField>, std::size_t line) { lines.push_back(line); });
  EXPECT_EQ(lines, (std::vector<std::size_t>{1, 2, 4, 5, 8}));
  lines.clear();
  readCsvRecords("a\rb\r\"c\rd\"\re", [&](std::span<CsvField>, std::size_t line) { lines.push_back(line); });
  EXPECT_EQ(lines, (std::vector<std::size_t>{1, 2, 3, 5}));
}

TEST(CsvReader, KeepsQuotedAndRawTextApart) {
  std::vector<CsvField> seen;
  // The same four digits appear raw and quoted. Only the quoted flag tells them apart, and
  // csvValue relies on it to return an integer for the first and text for the second.
  readCsvRecords("2024,\"2024\"", [&](std::span<CsvField> fields, std::size_t) {
    seen.assign(fields.begin(), fields.end());
  });
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].text, "2024");
  EXPECT_FALSE(seen[0].quoted);
  EXPECT_EQ(csvValue(seen[0]), Value(2024LL));
  EXPECT_EQ(seen[1].text, "2024");
  EXPECT_TRUE(seen[1].quoted);
  EXPECT_EQ(csvValue(seen[1]), Value(std::string("2024")));
}

TEST(CsvReader, RejectsMalformedUtf8WithItsLine) {
  const std::vector<std::pair<std::string, std::size_t>> cases = {
      {"\xFF", 1},
      {"a\nb\n\x80", 3},                   // continuation byte alone
      {"a\rb\r\n\x80", 3},                // lone CR and CRLF end lines too
      {"ok,\"caf\xC3\"\n", 1},              // truncated two-byte sequence
      {"a\n\xC0\xAF", 2},                   // overlong "/"
      {"a\n\n\xED\xA0\x80", 3},             // surrogate half
      {"\xF4\x90\x80\x80", 1},              // above U+10FFFF
      {"0123456789abcdef\xE2\x82", 1},      // cut off at the end, after the fast path
      {"\xEF\xBB", 1},                      // half a byte-order mark
  };
  for (const auto& [input, line] : cases) {
    // Shows whether any record was delivered. Several inputs have sound records ahead of the bad
    // byte, so the encoding must be checked over the whole input before the first callback.
    bool called = false;
    try {
      readCsvRecords(input, [&](std::span<CsvField>, std::size_t) { called = true; });
      ADD_FAILURE() << "accepted " << ::testing::PrintToString(input);
    } catch (const CsvError& e) {
      EXPECT_EQ(e.line(), line) << ::testing::PrintToString(input);
      EXPECT_NE(std::string(e.what()).find("UTF-8"), std::string::npos);
    }
    EXPECT_FALSE(called) << "records handed on before the error";
  }
  // Zero means nothing invalid was found, which cannot be mistaken for a line because lines count
  // from 1. The last four bytes encode U+10FFFF, the highest code point allowed, just below the
  // rejected case above.
  EXPECT_EQ(findInvalidUtf8("plain ascii, é, 日本, 😀, \xF4\x8F\xBF\xBF"), 0u);
}
