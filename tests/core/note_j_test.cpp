// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <stdexcept>

#include "base/iso_date.h"
#include "models/note_j.h"
#include "test_support.h"

using namespace penwick;
using namespace std::chrono;
using penwick::testing::errorOf;

namespace {

// Checks how a listed row or a JSON dictionary becomes a Note, and the exact message when a value
// cannot be used. Rows name their times "date" and "modifiedDate" and are read by a list of
// columns; dictionaries use "createdAt" and "updatedAt". The helpers below build a row and an
// expected UTC time, and the failing cases run the conversion inside errorOf and compare the
// message it returns.
const std::vector<std::string> kColumns{"uuid", "date", "text", "modifiedDate"};

// Takes Value rather than strings so that a test can put a number, or no value, in any column.
// Dict keeps its entries in the order given, which lets tests append to it and reorder it.
Dict row(Value uuid, Value date, Value text, Value modified) {
  return {{"uuid", std::move(uuid)}, {"date", std::move(date)}, {"text", std::move(text)},
          {"modifiedDate", std::move(modified)}};
}

DateTime utc(int y, unsigned m, unsigned d, int hh = 0) {
  return time_point_cast<microseconds>(sys_days{year{y} / m / d} + hours{hh});
}

}  // namespace

TEST(NoteJ, BuildsANoteFromARow) {
  Dict r = row("A1", "2023-12-15T17:42:05Z", "Dear diary,\n\"quoted\" 😀", "2023-12-16T08:00:00+02:00");
  r.emplace_back("title", "ignored");  // a column outside the list is not read
  Note n = NoteJ::fromListRow(r, kColumns);
  EXPECT_EQ(n.uuid, "A1");
  EXPECT_EQ(n.text, "Dear diary,\n\"quoted\" 😀");
  EXPECT_EQ(n.createdAt, utc(2023, 12, 15) + hours{17} + minutes{42} + seconds{5});
  // 08:00 at an offset of +02:00 is 06:00 UTC; times are compared as instants, without their
  // offset.
  EXPECT_EQ(n.updatedAt, utc(2023, 12, 16, 6));
  // Comparing the whole note also catches an optional field that was set by mistake, which the
  // checks above would miss.
  EXPECT_EQ(n, (Note{"A1", n.createdAt, n.updatedAt, n.text}));  // every optional value absent
}

// A row's title is kept where the file has one; an empty title is none.
TEST(NoteJ, ARowKeepsItsTitle) {
  const std::vector<std::string> withTitle{"uuid", "date", "text", "modifiedDate", "title"};
  Dict r = row("A1", "2024-01-01Z", "t", "2024-01-01Z");
  // The column is asked for but the row has no such entry; for a title that means none, while a
  // missing "modifiedDate" is an error.
  EXPECT_EQ(NoteJ::fromListRow(r, withTitle).title, std::nullopt);  // no such column
  r.emplace_back("title", "Harbour day");
  EXPECT_EQ(NoteJ::fromListRow(r, withTitle).title, std::optional<std::string>("Harbour day"));
  r.back().second = std::string();
  EXPECT_EQ(NoteJ::fromListRow(r, withTitle).title, std::nullopt);
}

TEST(NoteJ, ColumnOrderInTheRowDoesNotMatter) {
  // The two dates differ, so reading values by position instead of by key would show up as swapped
  // times.
  Dict r{{"modifiedDate", "2024-01-02Z"}, {"text", "t"}, {"uuid", "u"}, {"date", "2024-01-01Z"}};
  Note n = NoteJ::fromListRow(r, kColumns);
  EXPECT_EQ(n.createdAt, utc(2024, 1, 1));
  EXPECT_EQ(n.updatedAt, utc(2024, 1, 2));
}

TEST(NoteJ, DropsOptionalValuesButStillChecksThem) {
  Dict full{{"uuid", "u"},
            {"createdAt", "2024-01-01Z"},
            {"updatedAt", "2024-01-02Z"},
            {"text", ""},
            {"title", "T"},
            {"sentimentLabel", "POSITIVE"},
            {"sentimentScore", std::int64_t{1}},
            {"emotionLabel", "joy"},
            {"emotionScore", 0.5},
            {"actualSentimentLabel", "NEGATIVE"},
            {"actualEmotionLabel", "fear"},
            {"predictionUpdatedAt", "2024-01-03Z"}};
  // Only the uuid, both times and the text come through. The empty text is accepted, unlike an
  // empty uuid, and the integer 1 passes as a score.
  EXPECT_EQ(NoteJ::fromJson(full), (Note{"u", utc(2024, 1, 1), utc(2024, 1, 2), ""}));

  const std::vector<std::pair<std::pair<const char*, Value>, const char*>> bad = {
      {{"title", std::int64_t{3}}, "3 in column \"title\" is not text"},
      {{"emotionScore", "high"}, "\"high\" in column \"emotionScore\" is not a number"},
      {{"predictionUpdatedAt", "yesterday"}, "\"yesterday\" in column \"predictionUpdatedAt\" is not a valid date"},
  };
  for (const auto& [entry, message] : bad) {
    // Each case starts from a fresh copy, so its message can come only from its own bad entry.
    Dict d = full;
    set(d, entry.first, entry.second);
    EXPECT_EQ(errorOf([&] { NoteJ::fromJson(d); }), message);
  }
  Dict noValues = full;
  // std::monostate stands for no value: allowed in these optional columns, but an error in "text".
  for (const char* key : {"title", "sentimentScore", "predictionUpdatedAt"}) set(noValues, key, std::monostate{});
  EXPECT_NO_THROW(NoteJ::fromJson(noValues));
}

TEST(NoteJ, ErrorsNameTheColumnAndTheValue) {
  const std::vector<std::pair<Dict, const char*>> cases = {
      {row("u", "2023-13-45", "t", "2024-01-01"), "\"2023-13-45\" in column \"date\" is not a valid date"},
      {row("u", "2024-01-01", "t", "soon"), "\"soon\" in column \"modifiedDate\" is not a valid date"},
      {row(std::int64_t{12345}, "2024-01-01", "t", "2024-01-01"), "12345 in column \"uuid\" is a number, not text"},
      {row("u", "2024-01-01", 4.5, "2024-01-01"), "4.5 in column \"text\" is a number, not text"},
      {row("u", std::int64_t{20240101}, "t", "2024-01-01"), "20240101 in column \"date\" is a number, not text"},
      {row("u", "2024-01-01", std::monostate{}, "2024-01-01"), "column \"text\" has no value"},
      {row("", "2024-01-01", "t", "2024-01-01"), "column \"uuid\" is empty"},
      {{{"uuid", "u"}, {"date", "2024-01-01"}, {"text", "t"}}, "the column \"modifiedDate\" is missing"},
      {row("u", std::string(60, '9'), "t", "2024-01-01"),
       "\"9999999999999999999999999999999999999999…\" in column \"date\" is not a valid date"},
  };
  // Messages put text in quotes, leave numbers bare and shorten long values. The number 20240101
  // is refused as a date, though the same digits given as text are read as one in the next test.
  for (const auto& [r, message] : cases) EXPECT_EQ(errorOf([&] { NoteJ::fromListRow(r, kColumns); }), message);
}

TEST(NoteJ, ReadsBasicFormatDatesGivenAsText) {
  Note n = NoteJ::fromListRow(row("u", "20240101", "2024", "20240102T0930Z"), kColumns);
  EXPECT_EQ(n.text, "2024");
  EXPECT_EQ(n.createdAt, parseIsoDate("2024-01-01"));
  // 570 minutes are 9 hours 30, the T0930Z of the row.
  EXPECT_EQ(n.updatedAt, utc(2024, 1, 2) + minutes{570});
}
