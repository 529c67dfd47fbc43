// SPDX-License-Identifier: GPL-3.0-or-later
// Notes on paper: what a PDF holds, read back with poppler's pdftotext: every
// note's date, mood and text in order, page numbers, and nothing left behind
// when the export is stopped or cannot be written.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/display_text.h"
#include "base/iso_date.h"
#include "paper/journal_paper.h"
#include "test_support.h"

using namespace penwick;
namespace fs = std::filesystem;

namespace {

// Exports small sets of notes to PDF in a throwaway folder and judges the result mostly from the
// text pdftotext extracts. The helpers build the notes and run the extraction. The tests then
// search that text for what must or must not be there, or check that the folder stayed empty.
// Expected dates are made with formatDate rather than spelled out. The program has its own main
// because a QGuiApplication has to exist before a test lays out text.
Note note(const std::string& uuid, const char* when, std::string text) {
  Note n;
  n.uuid = uuid;
  n.createdAt = n.updatedAt = *parseIsoDate(when);
  n.text = std::move(text);
  return n;
}

// Each note covers one case: title and both labels, an emotion corrected by the user, a long text
// without labels, and an empty text. They stand in ascending date order, which is the order the
// first test looks for.
std::vector<Note> fixture() {
  Note joy = note("a", "2024-03-01T09:15:00", "Walked to the sea.\n\nThe light was \xC3\xA9tonnante, \xE2\x80\x9Cgolden\xE2\x80\x9D.");
  joy.emotionLabel = "joy";
  joy.sentimentLabel = "POSITIVE";
  joy.title = "By the sea";
  Note corrected = note("b", "2024-03-02T21:40:00", "A long day.");
  corrected.emotionLabel = "joy";
  corrected.actualEmotionLabel = "sadness";
  corrected.sentimentLabel = "NEGATIVE";
  // Long enough for several pages.
  std::string long_;
  for (int i = 0; i < 400; ++i) long_ += "Line " + std::to_string(i) + " of a very long entry about everything.\n";
  Note unclassified = note("c", "2024-03-03T07:00:00", long_ + "The end.");
  Note empty = note("d", "2024-03-04T12:00:00", "");
  return {joy, corrected, unclassified, empty};
}

// The text of the PDF, pages separated by form feeds.
std::string pdfText(const fs::path& pdf) {
  const std::string command = "pdftotext -layout '" + pdf.string() + "' -";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  // A missing pdftotext usually does not end here: the shell still starts and the pipe just yields
  // nothing. Both cases give an empty string, so callers have to check for text before trusting an
  // absence.
  if (!pipe) return {};
  std::string out;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

class JournalPaperTest : public ::testing::Test {
 protected:
  penwick::testing::TempDir dir;
  // Must stay below dir: members are initialised in declaration order, and this copies the path
  // dir has just created.
  const fs::path root = dir.path();
};

}  // namespace

TEST_F(JournalPaperTest, APdfHoldsEveryNoteInOrderWithDateMoodAndPageNumbers) {
  const fs::path pdf = root / "journal.pdf";
  ASSERT_TRUE(exportPdf(notesFrom(fixture()), pdf));
  std::ifstream in(pdf, std::ios::binary);
  std::string head(5, '\0');
  in.read(head.data(), 5);
  EXPECT_EQ(head, "%PDF-");
  // Only the owner may have access: mode 0600 passes, while 0640 fails on the group's read bit.
  EXPECT_EQ(fs::status(pdf).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);

  const std::string text = pdfText(pdf);
  ASSERT_FALSE(text.empty()) << "pdftotext read nothing";
  const auto at = [&](const std::string& s) { return text.find(s); };
  const std::vector<std::string> inOrder = {
      formatDate(*parseIsoDate("2024-03-01T09:15:00"), DateForm::kFull),
      "By the sea",
      "Joy \xC2\xB7 Positive",
      "Walked to the sea.",
      "\xC3\xA9tonnante, \xE2\x80\x9Cgolden\xE2\x80\x9D.",
      formatDate(*parseIsoDate("2024-03-02T21:40:00"), DateForm::kFull),
      "Sadness \xC2\xB7 Negative",  // the user's own label wins
      "A long day.",
      formatDate(*parseIsoDate("2024-03-03T07:00:00"), DateForm::kFull),
      "Line 0 of a very long entry",
      "Line 399 of a very long entry",
      "The end.",
      formatDate(*parseIsoDate("2024-03-04T12:00:00"), DateForm::kFull),
  };
  std::size_t last = 0;
  // Taken by copy because the loop body edits the string before searching for it.
  for (std::string s : inOrder) {
    // ICU puts a narrow no-break space before AM/PM; pdftotext gives a plain one.
    for (std::size_t at; (at = s.find("\xE2\x80\xAF")) != std::string::npos;) s.replace(at, 3, " ");
    // Searching from the previous match, not from the start, is what proves the order.
    const std::size_t found = text.find(s, last);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << s;
    last = found;
  }
  // Each page ends with its number.
  const auto pages = static_cast<int>(std::count(text.begin(), text.end(), '\f'));
  ASSERT_GE(pages, 5);
  std::size_t start = 0;
  for (int page = 1; page <= pages; ++page) {
    // pdftotext closes each page with a form feed, so a page runs from start up to the next one,
    // and the count of form feeds is the page count.
    const std::size_t end = text.find('\f', start);
    std::string body = text.substr(start, end - start);
    body.erase(body.find_last_not_of(" \n") + 1);
    const std::string number = std::to_string(page);
    // Compares only as many trailing characters as the number has: on page 12, the last two
    // against "12".
    EXPECT_EQ(body.substr(body.size() - number.size()), number) << "page " << page;
    start = end + 1;
  }
  EXPECT_EQ(at("Line 400"), std::string::npos);
}

TEST_F(JournalPaperTest, TheMoodLineCanBeLeftOut) {
  const fs::path pdf = root / "quiet.pdf";
  ASSERT_TRUE(exportAny(notesFrom(fixture()), pdf, ExportFormat::Pdf, PaperOptions{false}));
  const std::string text = pdfText(pdf);
  // Shows that text was extracted at all; without it the two absence checks below would also pass
  // on an empty string.
  EXPECT_NE(text.find("Walked to the sea."), std::string::npos);
  EXPECT_EQ(text.find("Positive"), std::string::npos);
  EXPECT_EQ(text.find("Sadness"), std::string::npos);
}

TEST_F(JournalPaperTest, AStoppedOrFailedExportLeavesNoFile) {
  const fs::path pdf = root / "journal.pdf";
  std::vector<Note> many;
  for (int i = 0; i < 200; ++i) many.push_back(note("n" + std::to_string(i), "2024-01-01T10:00:00", "Entry"));
  // The callback asks to stop by returning false, here once 64 or more of the 200 notes are
  // reported done, so the export is cut off partway. A stop gives false, whereas the unwritable
  // path below has to throw.
  EXPECT_FALSE(exportPdf(notesFrom(many), pdf, {}, [](std::size_t done, std::size_t) { return done < 64; }));
  EXPECT_THROW(exportPdf(notesFrom(many), root / "missing" / "journal.pdf"), std::runtime_error);
  // Checks the whole folder rather than the target name, so a partial file under another name
  // would be caught too.
  EXPECT_TRUE(fs::is_empty(root)) << "a stopped or failed export leaves nothing";
}

int main(int argc, char** argv) {
  // Fonts need a GUI application; it needs no display (test discovery sets none).
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The platform variable is read during construction, so it has to be set before this line. Qt
  // also removes the arguments it recognises from argc and argv, leaving the rest to GoogleTest.
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
