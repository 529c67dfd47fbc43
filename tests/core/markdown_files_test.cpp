// SPDX-License-Identifier: GPL-3.0-or-later
// Markdown files: the exact form of one note's file, the names, plain files
// with a date in the name, and how a folder is written and read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "base/file_reading.h"
#include "base/iso_date.h"
#include "journal_files/markdown_files.h"
#include "test_support.h"

using namespace penwick;
using penwick::testing::errorOf;
using penwick::testing::TempDir;
namespace fs = std::filesystem;

namespace {

// Turns notes into Markdown and back, and compares the result with literal bytes, names and error
// texts. The single-note tests work on strings in memory, while the two folder tests write below
// the fixture's temporary directory. Here at() dereferences the parse result unchecked, so it must
// get a valid date. A date without a zone counts as local time, which is why the tests share a
// fixture that pins the zone.
DateTime at(const char* iso) { return *parseIsoDate(iso); }

// The expected names hold local times, so they are right only in this zone: UTC+1 in winter, UTC+2
// in summer.
class MarkdownFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "Europe/Berlin", 1);
    // Changing the variable alone is not enough: tzset makes the C library take it up.
    tzset();
  }
  void TearDown() override {
    unsetenv("TZ");
    tzset();
  }
  // GoogleTest builds a new fixture object for each test, so no test sees another's files.
  TempDir dir;
};

}  // namespace

TEST_F(MarkdownFiles, OneFileHoldsFrontMatterThenTheTextAsIs) {
  // The text itself begins with a "---" line and ends in CRLF. Only the first pair of "---" lines
  // bounds the front matter; what follows must come through byte for byte. The two dates show both
  // forms: microseconds when there are some, otherwise three digits.
  Note n{"0b7c-1", at("2023-12-15T17:42:05.000001Z"), at("2023-12-16T08:00:00Z"), "---\nnot front matter\r\n"};
  n.emotionLabel = "joy";
  n.sentimentLabel = "POSITIVE";
  n.actualEmotionLabel = "sadness";
  n.emotionScore = 0.9;  // scores stay out of the file
  EXPECT_EQ(markdownFile(n),
            "---\n"
            "uuid: 0b7c-1\n"
            "created: 2023-12-15T17:42:05.000001Z\n"
            "modified: 2023-12-16T08:00:00.000Z\n"
            "emotion: joy\n"
            "sentiment: POSITIVE\n"
            "corrected-emotion: sadness\n"
            "---\n"
            "---\nnot front matter\r\n");

  // Values that are not plain words are quoted and escaped; all come back.
  Note odd{"id: \"quoted\"\n\\ \x01", at("2024-01-01T00:00:00Z"), at("2024-01-01T00:00:00Z"), ""};
  odd.title = " leading blank";
  // Unquoted, a leading # would begin a comment in YAML, and a leading blank in the title would be
  // lost.
  odd.actualSentimentLabel = "#not a comment";
  const std::string file = markdownFile(odd);
  EXPECT_NE(file.find("uuid: \"id: \\\"quoted\\\"\\n\\\\ \\u0001\"\n"), std::string::npos) << file;
  // The name holds no date and the fallback time is empty, so id and dates can come only from the
  // front matter.
  EXPECT_EQ(readMarkdownNote(file, "whatever.md", {}), odd);
  // Only the text is compared, because the score of 0.9 is not in the file and cannot come back.
  EXPECT_EQ(readMarkdownNote(markdownFile(n), "x.md", {}).text, n.text);
}

TEST_F(MarkdownFiles, NamesFollowTheLocalMinute) {
  // Seconds are cut off, not rounded: 16:42:59 still gives 1742. Notes a, b and d share that
  // minute, and the count goes on to -3 although c stands between b and d. Note e is at 22:05 UTC,
  // which is 00:05 on July 2 in Berlin.
  const std::vector<Note> notes = {
      {"a", at("2023-12-15T16:42:05Z"), {}, ""},  // 17:42 in Berlin
      {"b", at("2023-12-15T16:42:59Z"), {}, ""},
      {"c", at("2023-12-15T16:43:00Z"), {}, ""},
      {"d", at("2023-12-15T16:42:30Z"), {}, ""},
      {"e", at("2023-07-01T22:05:00Z"), {}, ""},  // summer time: already the 2nd
  };
  EXPECT_EQ(markdownFileNames(notes), (std::vector<std::string>{"2023-12-15-1742.md", "2023-12-15-1742-2.md",
                                                                "2023-12-15-1743.md", "2023-12-15-1742-3.md",
                                                                "2023-07-02-0005.md"}));
}

TEST_F(MarkdownFiles, PlainFilesTakeTheirDateFromTheName) {
  const DateTime touched = at("2024-05-01T10:00:00Z");
  // A name without a time means local midnight. The time may follow the date in several notations,
  // a trailing -2 is only the counter that export adds, and the date need not open the name.
  const struct {
    const char* name;
    const char* created;  // local time
  } dated[] = {
      {"2023-12-15.md", "2023-12-15T00:00"},
      {"2023-12-15-1742.md", "2023-12-15T17:42"},
      {"2023-12-15-1742-2.md", "2023-12-15T17:42"},
      {"Diary 2023-12-15 17.42.txt", "2023-12-15T17:42"},
      {"2023-12-15_0930 walk.markdown", "2023-12-15T09:30"},
      {"2023-12-15T09:30.md", "2023-12-15T09:30"},
  };
  for (const auto& c : dated) {
    // The three leading bytes are a UTF-8 byte order mark, which must not end up in the text.
    Note n = readMarkdownNote("\xEF\xBB\xBFHello\n", c.name, touched);
    EXPECT_EQ(n.createdAt, at(c.created)) << c.name;
    EXPECT_EQ(n.updatedAt, touched) << c.name;
    EXPECT_EQ(n.text, "Hello\n") << c.name;
    EXPECT_EQ(n.uuid.size(), 36u);
  }
  // The same name is the same note, another name another one.
  EXPECT_EQ(readMarkdownNote("a", "2023-12-15.md", touched).uuid, readMarkdownNote("b", "2023-12-15.md", {}).uuid);
  // Text and file time play no part in the id, so reading a file again after an edit gives the
  // same note.
  EXPECT_NE(readMarkdownNote("a", "2023-12-15.md", touched).uuid, readMarkdownNote("a", "2023-12-16.md", {}).uuid);
  // A file older than the date in its name was modified on that date at the earliest.
  EXPECT_EQ(readMarkdownNote("a", "2023-12-15.md", at("2001-01-01")).updatedAt, at("2023-12-15"));

  EXPECT_EQ(errorOf([] { readMarkdownNote("x", "notes.md", {}); }),
            "notes.md: there is no date (such as 2023-12-15) in the file's name");
  // The digits have the right pattern, but February has no 30th, so this counts as no date.
  EXPECT_EQ(errorOf([] { readMarkdownNote("x", "2023-02-30.md", {}); }),
            "2023-02-30.md: there is no date (such as 2023-12-15) in the file's name");
  // A lone 0xE9 is é in Latin-1 but an unfinished sequence in UTF-8.
  EXPECT_EQ(errorOf([] { readMarkdownNote("caf\xE9", "2023-12-15.md", {}); }),
            "2023-12-15.md: not UTF-8 text (line 1)");
  EXPECT_EQ(errorOf([] { readMarkdownNote("---\nuuid: a\ncreated: soon\nmodified: 2024-01-01\n---\n", "x.md", {}); }),
            "x.md: \"soon\" under created is not a date");
}

TEST_F(MarkdownFiles, AFolderIsWrittenWholeOrNotAtAll) {
  std::vector<Note> notes;
  // All notes share one minute, so their names differ only by the counter, which runs up to -600.
  for (int i = 0; i < 600; ++i)
    notes.push_back({"n" + std::to_string(i), at("2024-01-01T00:00:00Z"), at("2024-01-01T00:00:00Z"), "text"});
  const fs::path target = dir.path() / "journal";

  // Stopped after the second batch: nothing is left, not even a temporary folder.
  std::vector<std::size_t> seen;
  // The callback gets the count so far and returns whether to go on. At 512 it returns false,
  // which makes the export itself return false.
  EXPECT_FALSE(exportMarkdownFolder(notesFrom(notes), target, [&](std::size_t done, std::size_t total) {
    EXPECT_EQ(total, 600u);
    seen.push_back(done);
    return done < 512;
  }));
  EXPECT_EQ(seen, (std::vector<std::size_t>{0, 256, 512}));
  EXPECT_TRUE(fs::is_empty(dir.path()));

  ASSERT_TRUE(exportMarkdownFolder(notesFrom(notes), target));
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "the folder holds the whole diary";
  // The last of the 600 clashing names; midnight UTC is 01:00 in Berlin.
  ASSERT_EQ(::stat((target / "2024-01-01-0100-600.md").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Nothing is written over: not the folder, not a file, not through a link.
  fs::create_symlink(dir.path() / "elsewhere", dir.path() / "link");
  // "link" points to a path that does not exist. Following it would find nothing in the way and
  // create "elsewhere".
  for (const char* name : {"journal", "link"}) {
    const std::string message = errorOf([&] { exportMarkdownFolder(notesFrom(notes), dir.path() / name); });
    EXPECT_NE(message.find("exists already"), std::string::npos) << message;
  }
  EXPECT_FALSE(fs::exists(dir.path() / "elsewhere"));
  // The two entries are the exported folder and the link, so the refused exports left no temporary
  // folder behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

TEST_F(MarkdownFiles, AFolderIsReadInNameOrder) {
  const fs::path folder = dir.path() / "notes";
  fs::create_directory(folder);
  auto write = [&](const char* name, const std::string& content) {
    std::FILE* f = std::fopen((folder / name).c_str(), "w");
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
  };
  Note exported{"kept-id", at("2020-02-02T02:02:00Z"), at("2020-02-03T00:00:00Z"), "from an export"};
  // Created in the reverse of name order, so that creation order cannot pass for sorting.
  write("2023-01-02.txt", "second");
  write("2023-01-01.md", "first");
  write("renamed by hand.md", markdownFile(exported));
  write("shopping list.md", "no date");
  write("photo.jpg", "not text");
  write(".2023-01-03.md", "hidden");
  // A directory whose name looks like a dated note: it is neither read as a file nor searched.
  fs::create_directory(folder / "2023-01-04.md");
  write("2023-01-04.md/2023-01-05.md", "in a subfolder");

  const MarkdownFolder read = readMarkdownFolder(folder);
  ASSERT_EQ(read.notes.size(), 3u);
  EXPECT_EQ(read.files, (std::vector<std::string>{"2023-01-01.md", "2023-01-02.txt", "renamed by hand.md"}));
  EXPECT_EQ(read.notes[0].text, "first");
  EXPECT_EQ(read.notes[1].text, "second");
  EXPECT_EQ(read.notes[2], exported);
  // Only the shopping list counts as undated; the photo, the hidden file and the subfolder are
  // passed over without being counted.
  EXPECT_EQ(read.undated, 1u);

  // Unlike a missing date, text that is not UTF-8 makes the whole read fail, with the file named.
  write("2023-01-06.md", "caf\xE9");
  EXPECT_NE(errorOf([&] { readMarkdownFolder(folder); }).find("2023-01-06.md: not UTF-8"), std::string::npos);
}
