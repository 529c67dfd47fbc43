// SPDX-License-Identifier: GPL-3.0-or-later
// Day One exports: the hand-written fixture as a bare journal and inside a zip
// (made here in memory), its escapes, tags, time zones and media.
#include <gtest/gtest.h>

#include <zip.h>

#include <cstdlib>

#include "base/file_reading.h"
#include "base/iso_date.h"
#include "journal_files/day_one_reader.h"
#include "test_support.h"

using namespace penwick;
using penwick::testing::errorOf;

namespace {

// Feeds export bytes to readDayOne, either a journal's JSON or a zip archive that zipOf builds in
// memory, and compares the notes, notices and error messages that come back. The same fixture goes
// in bare and zipped, and expectFixtureEntries holds both results to one set of expectations.
// Escapes and media references are also tried directly on dayOneText. The test class pins TZ
// around each test, which decides the result for a date whose zone is unknown. The utc helper
// dereferences the parsed date without a check, so its argument must be a valid ISO date; one with
// an offset works too.
DateTime utc(const char* iso) { return *parseIsoDate(iso); }

// A zip archive of `files`, built in memory.
std::string zipOf(const std::vector<std::pair<std::string, std::string>>& files) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  // The archive takes over this source and zip_close releases it. The extra reference keeps the
  // buffer alive for reading the bytes afterwards, and zip_source_free at the end gives it back.
  zip_source_keep(buffer);
  zip_t* zip = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  for (const auto& [name, data] : files) {
    // The final 0 tells libzip not to free the data. It is borrowed, not copied, and must stay
    // valid until zip_close, which is when it is read.
    zip_source_t* s = zip_source_buffer(zip, data.data(), data.size(), 0);
    zip_file_add(zip, name.c_str(), s, ZIP_FL_ENC_UTF_8);
  }
  // The archive is written into the buffer here, so the bytes can be read only after this call.
  zip_close(zip);
  std::string bytes;
  zip_source_open(buffer);
  // Seeking to the end and asking for the position gives the size; the second seek goes back to
  // the start for the read.
  zip_source_seek(buffer, 0, SEEK_END);
  bytes.resize(static_cast<std::size_t>(zip_source_tell(buffer)));
  zip_source_seek(buffer, 0, SEEK_SET);
  zip_source_read(buffer, bytes.data(), bytes.size());
  zip_source_close(buffer);
  zip_source_free(buffer);
  return bytes;
}

std::string fixture() { return readFile(penwick::testing::fixturePath("dayone/Journal.json")); }

class DayOneReader : public ::testing::Test {
 protected:
  // Dates without a zone must not depend on the machine's.
  void SetUp() override {
    setenv("TZ", "Australia/Lord_Howe", 1);
    // Makes the C library take up the changed variable; localtime_r is not bound to look at TZ
    // again by itself.
    tzset();
  }
  void TearDown() override {
    unsetenv("TZ");
    tzset();
  }
};

void expectFixtureEntries(const DayOneJournal& journal) {
  // Guards the indexes 0 to 2 used below. A failed ASSERT leaves this helper but not the test that
  // called it.
  ASSERT_EQ(journal.notes.size(), 3u);
  const Note& lake = journal.notes[0];
  EXPECT_EQ(lake.uuid, "7F3A2C1B9E8D4F6A8B1C2D3E4F5A6B7C");
  EXPECT_EQ(lake.createdAt, utc("2023-06-03T07:15:00Z"));
  EXPECT_EQ(lake.updatedAt, utc("2023-06-03T08:02:31Z"));
  // Inside the code fence both backslashes before the dot stay, while escapes in prose are undone.
  // The tags form the last line.
  EXPECT_EQ(lake.text,
            "Morning at the lake. Cold water!\n\n- not a list, a dash\n1. not a list either\n"
            "C:\\Users\\me stays as typed\n\n```\nprintf(\"\\\\.\");\n```\nEnd.\n#lake #family-time");
  EXPECT_FALSE(lake.emotionLabel || lake.title || lake.predictionUpdatedAt);

  // 01:30 happens twice in New York that night; the first (summer time) is meant.
  const Note& night = journal.notes[1];
  // Summer time is four hours behind UTC, so 01:30 is 05:30Z; the second 01:30, five hours behind,
  // would be 06:30Z.
  EXPECT_EQ(night.createdAt, utc("2023-11-05T05:30:00Z"));
  EXPECT_EQ(night.updatedAt, utc("2023-11-05T05:45:00Z"));
  // What a tag cannot hold is left out; a tag of nothing but that is left out whole.
  EXPECT_EQ(night.text, "Clocks go back tonight. \xC3\x89t\xC3\xA9 is over \xF0\x9F\x99\x82\n#RD-notes");

  // Only media: nothing but the tags is left; no modifiedDate means the creation date.
  const Note& receipts = journal.notes[2];
  EXPECT_EQ(receipts.createdAt, utc("2024-02-29T18:29:59Z"));
  EXPECT_EQ(receipts.updatedAt, receipts.createdAt);
  EXPECT_EQ(receipts.text, "#receipts");

  // Media are counted per kind over the whole journal, with singular or plural to match the count.
  EXPECT_EQ(journal.notices(), (std::vector<std::string>{"3 photos were not imported", "1 video was not imported",
                                                         "1 audio recording was not imported",
                                                         "1 PDF attachment was not imported"}));
}

}  // namespace

TEST_F(DayOneReader, ReadsTheBareJournal) {
  EXPECT_FALSE(isZip(fixture()));
  expectFixtureEntries(readDayOne(fixture()));
}

TEST_F(DayOneReader, ReadsTheZipWithoutItsMedia) {
  // The archive has a single photo, yet the notices expected are those of the bare journal: they
  // count what the entries refer to, not the files packed. Other.json is not JSON, so reading it
  // would fail the test.
  const std::string zip = zipOf({{"Journal.json", fixture()},
                                 {"photos/0cc175b9c0f1b6a831c399e269772661.jpeg", std::string(5000, '\xFF')},
                                 {"videos/clip.mov", "not a video"},
                                 {"notes/Other.json", "not looked at: journals sit at the top"}});
  EXPECT_TRUE(isZip(zip));
  expectFixtureEntries(readDayOne(zip));

  // Two journals in one export: the entries of both.
  const std::string two = zipOf({{"Journal.json", fixture()}, {"Travel.json", fixture()}});
  // Both journals carry the same uuids, and the notes are still not merged: 3 + 3 = 6.
  EXPECT_EQ(readDayOne(two).notes.size(), 6u);
}

TEST_F(DayOneReader, TextKeepsWhatIsNotAnEscapeOrMedia) {
  // A backslash goes only before punctuation, so the one before n stays. A media reference within
  // a line leaves the spaces on both sides, while one standing as its own paragraph takes its
  // blank line with it. Images with an https address are kept.
  const std::pair<const char*, const char*> cases[] = {
      {"a\\.b\\-c\\!d\\#e\\*f\\_g\\(h\\)\\[i\\]", "a.b-c!d#e*f_g(h)[i]"},
      {"back\\\\slash and \\n stays", "back\\slash and \\n stays"},
      {"before ![](dayone-moment://X1) after", "before  after"},
      {"![a photo](dayone-moment:/video/V1)\n\ntext", "text"},
      {"text\n\n![](dayone-moment://P)\n\nmore", "text\n\nmore"},
      {"![](https://example.org/x.png) is a link, kept", "![](https://example.org/x.png) is a link, kept"},
      {"~~~\n\\. in code\n~~~\n\\.", "~~~\n\\. in code\n~~~\n."},
      {"line\r\nends\\.\r\n", "line\r\nends.\r\n"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(dayOneText(in), out) << in;
}

TEST_F(DayOneReader, WhatIsNoExportIsRefusedWithTheReason) {
  // Entries are numbered from 1 in the messages. The last input is 2 + 2 + 7 = 11 bytes; its zip
  // signature makes it count as an archive, so the complaint is about the zip and not about JSON.
  const std::pair<std::string, const char*> cases[] = {
      {"{\"entries\": [", "not valid JSON"},
      {"{\"metadata\": {}}", "not a Day One export"},
      {"{\"entries\": [{\"creationDate\": \"2023-01-01T00:00:00Z\"}]}", "entry 1: uuid is missing"},
      {"{\"entries\": [{\"uuid\": \"A\", \"creationDate\": \"2023-01-01T00:00:00Z\"}, {\"uuid\": \"B\"}]}",
       "entry 2: creationDate is missing"},
      {"{\"entries\": [{\"uuid\": \"A\", \"creationDate\": \"yesterday\"}]}", "entry 1: creationDate \"yesterday\" is not a date"},
      {zipOf({{"photos/a.jpeg", "x"}}), "the zip archive holds no Day One journal"},
      {zipOf({{"Journal.json", "[1, 2]"}}), "not a Day One export"},
      {std::string("PK\x03\x04garbage", 11), "not a readable zip archive"},
  };
  for (const auto& [bytes, why] : cases) {
    const std::string message = errorOf([&] { readDayOne(bytes); });
    EXPECT_NE(message.find(why), std::string::npos) << message;
  }
}

TEST_F(DayOneReader, UnknownZonesFallBackToLocalTime) {
  // Lord Howe is 10:30 or 11 hours ahead of UTC: the offset below tells which was used.
  const std::string json =
      R"({"entries": [{"uuid": "A", "creationDate": "2023-01-01T12:00:00", "timeZone": "Nowhere/Special"},
                      {"uuid": "B", "creationDate": "2023-01-01T12:00:00", "timeZone": "UTC"}]})";
  const DayOneJournal journal = readDayOne(json);
  // January is summer time on Lord Howe, so entry A's noon is 01:00Z. Entry B names a known zone
  // and stays at 12:00Z whatever TZ says.
  EXPECT_EQ(journal.notes[0].createdAt, utc("2023-01-01T12:00:00+11:00"));
  EXPECT_EQ(journal.notes[1].createdAt, utc("2023-01-01T12:00:00Z"));
  // An entry without text is accepted and gives an empty note.
  EXPECT_EQ(journal.notes[0].text, "");
}
