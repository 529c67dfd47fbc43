// SPDX-License-Identifier: GPL-3.0-or-later
// Every form of journal file is told by its content and reaches the store
// through the same row path, with the same counts and row errors.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "base/file_reading.h"
#include "base/iso_date.h"
#include "journal_files/csv_importer.h"
#include "journal_files/journal_export.h"
#include "journal_files/markdown_files.h"
#include "provider/notes_provider.h"
#include "test_support.h"

using namespace penwick;
using penwick::testing::errorOf;
namespace fs = std::filesystem;

namespace {

// Takes journal files of several forms through CSVImporter into a real store and checks the format
// found, the row counts, the summaries and the error texts. The fixture's import() reads a file,
// stores its rows and returns either the summary or the error message, so most tests compare one
// string and then look into the store. Tests that need the steps apart build their own importer:
// one only reads, another changes the file between reading and storing.
class JournalSourceTest : public ::testing::Test {
 protected:
  // Declared before the store, so the temporary data home is in place when the store opens and is
  // removed only after the store is gone.
  penwick::testing::TempDataHome home;
  NotesProvider store{NotesProvider::immediate()};

  // Reads and imports `path` as the import page does; the summary, or the error.
  std::string import(const fs::path& path) {
    // The first callback stores a row; the second tells whether its uuid is already there, which
    // separates new notes from replaced ones in the summary.
    CSVImporter importer([this](const Dict& row, const std::vector<std::string>& columns) { store.upsertFromDict(row, columns); },
                         [this](const std::string& uuid) { return store.summary(uuid) != nullptr; });
    // Reading and storing share one try because forms fail at different steps: a bad Day One entry
    // already fails in readCsvSync(), a bad CSV date only in importRows().
    try {
      auto rows = importer.readCsvSync(path.string());
      importer.importRows(*rows);
    } catch (const std::exception& e) {
      return e.what();
    }
    return importer.importSummary();
  }
};

// Fills the predicted labels, the scores and the correction, so that comparing whole notes notices
// a field lost on the way. 0.75 and 0.5 are exact in binary, so they can be compared with ==.
Note classified(const std::string& uuid) {
  Note n{uuid, *parseIsoDate("2024-03-01T10:00:00Z"), *parseIsoDate("2024-03-02T10:00:00Z"), "Had a good day"};
  n.emotionLabel = "joy";
  n.emotionScore = 0.75;
  n.sentimentLabel = "POSITIVE";
  n.sentimentScore = 0.5;
  n.predictionUpdatedAt = n.updatedAt;
  n.actualEmotionLabel = "love";
  return n;
}

// A CSV file of `n` rows, some spanning lines.
std::string manyRows(int n) {
  std::string csv = "uuid,date,text,modifiedDate\n";
  // Each row has a line break inside its quoted text: manyRows(3000) has 6001 lines with the
  // header but 3000 rows, so counting lines would give a wrong size.
  for (int i = 0; i < n; ++i)
    csv += "u" + std::to_string(i) + ",2024-01-01,\"row " + std::to_string(i) + "\nsecond line\",2024-01-02\n";
  return csv;
}

}  // namespace

TEST_F(JournalSourceTest, TheFormIsToldByTheContent) {
  const std::string dayOne = readFile(penwick::testing::fixturePath("dayone/Journal.json"));
  // Several names contradict their content, such as CSV text in a.json and a Day One export in
  // Journal.csv, so going by the extension would fail. padded.csv puts 102400 line breaks before
  // its JSON.
  const struct {
    const char* name;
    std::string content;
    JournalFormat format;
    std::size_t rows;
  } cases[] = {
      {"a.csv", "uuid,date,text,modifiedDate\nx,2024-01-01,t,2024-01-01\n", JournalFormat::Csv, 1},
      {"a.json", "uuid,date,text,modifiedDate\nx,2024-01-01,t,2024-01-01\n", JournalFormat::Csv, 1},
      {"export.txt", "\xEF\xBB\xBF\n [{\"uuid\": \"a\"}, {\"uuid\": \"b\"}]", JournalFormat::PenwickJson, 2},
      {"Journal.csv", dayOne, JournalFormat::DayOne, 3},
      {"2024-01-01.md", "# heading", JournalFormat::Markdown, 1},
      {"renamed", markdownFile(classified("m")), JournalFormat::Markdown, 1},
      // Told past the first piece read, and counted across pieces.
      {"padded.csv", std::string(100 << 10, '\n') + "[{\"uuid\": \"a\"}]", JournalFormat::PenwickJson, 1},
      {"long.csv", manyRows(3000), JournalFormat::Csv, 3000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    JournalSourcePtr source = JournalSource::read(home.write(c.name, c.content).string());
    EXPECT_EQ(source->format(), c.format);
    EXPECT_EQ(source->size(), c.rows);
  }
}

TEST_F(JournalSourceTest, PenwickJsonComesBackAsItWas) {
  const fs::path file = home.path() / "export.json";
  ASSERT_TRUE(exportNotes({classified("a"), classified("b")}, file, ExportFormat::Json));
  EXPECT_EQ(import(file), "Imported 2 notes (2 new, 0 replaced)");
  EXPECT_EQ(*store.find("a"), classified("a"));
  // Changes the stored note so that it differs from the file. Without this step the last
  // comparison would also hold if the second import had written nothing.
  store.correctLabels("a", "anger", std::nullopt);
  EXPECT_EQ(import(file), "Imported 2 notes (0 new, 2 replaced)");
  EXPECT_EQ(*store.find("a"), classified("a"));  // the file's correction wins again
}

TEST_F(JournalSourceTest, DayOneEntriesBecomeNotesWithTheSameCounts) {
  const fs::path file = penwick::testing::fixturePath("dayone/Journal.json");
  EXPECT_EQ(import(file), "Imported 3 notes (3 new, 0 replaced)");
  const std::optional<Note> lake = store.find("7F3A2C1B9E8D4F6A8B1C2D3E4F5A6B7C");
  ASSERT_TRUE(lake);
  // The tags arrive as hashtags on a line of their own after the entry's text.
  EXPECT_TRUE(lake->text.ends_with("End.\n#lake #family-time"));
  EXPECT_EQ(import(file), "Imported 3 notes (0 new, 3 replaced)");
  EXPECT_EQ(store.rows().size(), 3u);

  // No row callback is needed, because this importer only reads and importRows() is not called.
  CSVImporter importer(nullptr);
  auto rows = importer.readCsvSync(file.string());
  EXPECT_EQ(CSVImporter::readySummary(*rows),
            "3 entries ready to import (Day One export)\n3 photos were not imported\n1 video was not imported\n"
            "1 audio recording was not imported\n1 PDF attachment was not imported");
}

TEST_F(JournalSourceTest, AFailingRowIsNamedAfterItsPlace) {
  const struct {
    const char* name;
    const char* content;
    const char* error;
  } cases[] = {
      {"bad.csv", "uuid,date,text,modifiedDate\na,2024-01-01,t,2024-01-01\nb,someday,t,2024-01-01\n",
       "Row 2: \"someday\" in column \"date\" is not a valid date (line 3)"},
      {"bad.json", "[{\"uuid\": \"a\", \"createdAt\": \"2024-01-01\", \"updatedAt\": \"2024-01-01\", \"text\": \"\"},"
                   " {\"uuid\": \"b\", \"createdAt\": \"2024-01-01\", \"text\": \"\"}]",
       "Note 2: the column \"updatedAt\" is missing"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(import(home.write(c.name, c.content)), c.error);
    EXPECT_TRUE(store.find("a")) << "the rows before the failing one stay stored";
    // Clears the good row so that the next case cannot find a note left by this one, and so that
    // the store is empty for the Day One check below.
    store.deleteNote("a");
  }
  // Day One and Markdown are checked whole while they are read: nothing is stored.
  const std::string message = import(home.write("day.json", "{\"entries\": [{\"uuid\": \"a\", \"creationDate\": \"2024-01-01\"}, {}]}"));
  EXPECT_NE(message.find("entry 2: uuid is missing"), std::string::npos) << message;
  EXPECT_TRUE(store.rows().empty());
}

TEST_F(JournalSourceTest, ACsvFileIsReadAgainFromDiskWhenItsRowsAreStored) {
  const fs::path file = home.write("big.csv", manyRows(3000));
  EXPECT_EQ(import(file), "Imported 3000 notes (3000 new, 0 replaced)");
  EXPECT_EQ(store.find("u2999")->text, "row 2999\nsecond line");
  EXPECT_EQ(import(file), "Imported 3000 notes (0 new, 3000 replaced)");

  // Only the count and the check are kept: a file changed between the two is refused, nothing stored.
  CSVImporter importer([this](const Dict& row, const std::vector<std::string>& columns) { store.upsertFromDict(row, columns); });
  auto rows = importer.readCsvSync(home.write("late.csv", manyRows(10)).string());
  // The new content is a valid CSV file under the same path, so the refusal can only come from the
  // change.
  home.write("late.csv", "uuid,date,text,modifiedDate\nlate,2024-01-01,x,2024-01-01\n");
  const std::string message = errorOf([&] { importer.importRows(*rows); });
  EXPECT_NE(message.find("it changed after it was checked"), std::string::npos) << message;
  EXPECT_FALSE(store.find("late"));
}
