// SPDX-License-Identifier: GPL-3.0-or-later
// Export: the exact file forms, the way a file is written, and round trips
// export -> import into an empty journal -> the same notes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "base/clock_and_ids.h"
#include "base/file_reading.h"
#include "base/iso_date.h"
#include "base/partial_file.h"
#include "journal_files/csv_importer.h"
#include "journal_files/journal_export.h"
#include "provider/notes_provider.h"
#include "store_support.h"
#include "test_support.h"

using namespace penwick;
namespace fs = std::filesystem;

namespace {

// Writes notes with exportNotes() and judges the result by its exact bytes, by importing it again,
// and by what remains in the folder after a refusal, a stop or a kill. The fixture's journal()
// opens a store in a folder of its own by changing XDG_DATA_HOME for the whole process,
// importCsv() fills it, and expectRoundTrips() chains export, import and comparison for CSV, JSON
// and Markdown. Other tests run penwick-cli as a child process with its own data folder. A journal
// starts empty only when its name is new within the test, since all of them lie under one
// temporary folder.
DateTime utc(const char* iso) { return *parseIsoDate(iso); }

class JournalExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A zone with summer time: exported instants must not depend on it.
    setenv("TZ", "America/New_York", 1);
    // Makes the C library take up the new TZ, which not every time function looks at again by
    // itself.
    tzset();
  }

  // A store over a journal of its own, empty the first time.
  std::unique_ptr<NotesProvider> journal(const std::string& name) {
    // Set just before the store is built, because the store finds its journal through it. It keeps
    // pointing at the journal opened last.
    setenv("XDG_DATA_HOME", (root / name).c_str(), 1);
    auto store = std::make_unique<NotesProvider>(NotesProvider::immediate());
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which this function cannot
    // do.
    EXPECT_TRUE(store->isOpen());
    return store;
  }

  // Imports a file or folder as the import page does; returns the first row error or "".
  static std::string importCsv(NotesProvider& store, const fs::path& file) {
    // Each row is stored as it is handed over, so when a later row fails the ones before it are
    // already in the store.
    CSVImporter importer([&store](const Dict& row, const std::vector<std::string>& columns) {
      store.upsertFromDict(row, columns);
    });
    try {
      // One call serves a CSV file, a JSON file and a Markdown folder alike; expectRoundTrips()
      // passes all three.
      importer.importRows(*importer.readCsvSync(file.string()));
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }

  // Exports `notes` in every form, imports each into an empty journal through
  // the import page's path, and checks every note came back: the CSV with what
  // it carries, the JSON whole, Markdown with all but the scores and the
  // prediction time.
  void expectRoundTrips(const std::vector<Note>& notes, const std::string& tag) {
    // Keyed by uuid, because the order in which an import stores notes is not part of the promise.
    auto byUuid = [](NotesProvider& store) {
      std::map<std::string, Note> m;
      for (const Note& n : penwick::testing::storedNotes(store)) m.emplace(n.uuid, n);
      return m;
    };
    std::map<std::string, Note> want;
    // emplace() keeps the first of two notes with one uuid, while a store keeps the later one, so
    // callers must pass notes with distinct uuids.
    for (const Note& n : notes) want.emplace(n.uuid, n);

    fs::path csv = root / (tag + ".csv"), json = root / (tag + ".json");
    // A fatal assertion leaves only this helper; the test that called it runs on.
    ASSERT_TRUE(exportNotes(notes, csv, ExportFormat::Csv));
    ASSERT_TRUE(exportNotes(notes, json, ExportFormat::Json));

    auto fromCsv = journal(tag + "-csv");
    // No notes: a CSV of the header alone, which an import refuses rather than import nothing.
    ASSERT_EQ(importCsv(*fromCsv, csv),
              notes.empty() ? "Cannot read \"" + csv.string() + "\": it has no rows to import, only a header line" : "");
    auto gotCsv = byUuid(*fromCsv);
    // Compared first, so that lost or extra notes show up as a plain count before at() throws for
    // a uuid that is not there.
    ASSERT_EQ(gotCsv.size(), want.size());
    // Field by field, because the CSV cannot give back a whole note: it has one sentiment column
    // and one emotion column, where a note keeps the predicted label and the user's own apart.
    for (const auto& [uuid, n] : want) {
      const Note& got = gotCsv.at(uuid);
      EXPECT_EQ(got.createdAt, n.createdAt) << uuid;
      EXPECT_EQ(got.updatedAt, n.updatedAt) << uuid;
      EXPECT_EQ(got.text, n.text) << uuid;
      EXPECT_EQ(got.title, n.title) << uuid;
    }

    auto fromJson = journal(tag + "-json");
    ASSERT_EQ(importCsv(*fromJson, json), "");
    auto gotJson = byUuid(*fromJson);
    ASSERT_EQ(gotJson.size(), want.size());
    // Compares whole notes, scores included, so the JSON must write each double with enough digits
    // to read back as the same value.
    for (const auto& [uuid, n] : want) EXPECT_EQ(gotJson.at(uuid), n) << uuid;

    fs::path markdown = root / (tag + "-md");
    ASSERT_TRUE(exportNotes(notes, markdown, ExportFormat::Markdown));
    if (notes.empty()) {  // an empty folder is no journal to import
      EXPECT_TRUE(fs::is_empty(markdown));
      return;
    }
    auto fromMarkdown = journal(tag + "-markdown");
    ASSERT_EQ(importCsv(*fromMarkdown, markdown), "");
    auto gotMarkdown = byUuid(*fromMarkdown);
    ASSERT_EQ(gotMarkdown.size(), want.size());
    for (const auto& [uuid, n] : want) {
      // Markdown drops both scores and the prediction time, so they are cleared in the expected
      // note; the labels, the title and both dates must survive.
      Note expected = n;
      expected.emotionScore = expected.sentimentScore = std::nullopt;
      expected.predictionUpdatedAt = std::nullopt;
      EXPECT_EQ(gotMarkdown.at(uuid), expected) << uuid;
    }
  }

  penwick::testing::TempDir dir;
  const fs::path root = dir.path();
};

// A note full of edge cases: a quote in the uuid, an instant before 1970 that needs microseconds,
// a text ending in CR LF, one score that is exact in binary (0.8125) and one that is not (0.1).
// The user's sentiment contradicts the predicted one, and actualEmotionLabel stays unset. The
// update time is half an hour after New York's clocks went forward at 07:00 UTC that day, where a
// slip into local time would show.
Note classified() {
  Note n{"a\"1", utc("1969-07-20T20:17:40.000001Z"), utc("2024-03-10T07:30:00.5Z"), "Said \"hi\", then left\r\n"};
  n.title = "Moon";
  n.emotionLabel = "joy";
  n.emotionScore = 0.8125;
  n.sentimentLabel = "NEGATIVE";
  n.sentimentScore = 0.1;
  n.actualSentimentLabel = "POSITIVE";
  n.predictionUpdatedAt = utc("2024-03-10T07:30:00.5Z");
  return n;
}

}  // namespace

TEST_F(JournalExportTest, FilesHaveTheDocumentedForm) {
  const std::vector<Note> notes = {classified(), {"b2", utc("2024-01-01T00:00:00Z"), utc("2024-01-01T00:00:00Z"), ""}};
  std::string csv = csvHeader();
  for (const Note& n : notes) appendCsvRecord(csv, n);
  // Text and dates are quoted, with inner quotes doubled; scores stand bare. An empty text is
  // written as "" but an absent value as nothing, so the two stay distinct. A fraction has three
  // digits, or six when the microseconds need them: .5 becomes .500, while .000001 stays whole.
  // The sentiment column holds the user's POSITIVE, not the predicted NEGATIVE.
  EXPECT_EQ(csv,
            "uuid,date,text,modifiedDate,emotion,emotionScore,sentiment,sentimentScore,title\n"
            "\"a\"\"1\",\"1969-07-20 20:17:40.000001Z\",\"Said \"\"hi\"\", then left\r\n\",\"2024-03-10 07:30:00.500Z\","
            "\"joy\",0.8125,\"POSITIVE\",0.1,\"Moon\"\n"
            "\"b2\",\"2024-01-01 00:00:00.000Z\",\"\",\"2024-01-01 00:00:00.000Z\",,,,,\n");

  std::string json;
  appendJsonRecord(json, notes[0]);
  // Unlike the CSV, the JSON keeps the predicted and the user's label under separate keys and
  // writes null for an absent value. The line end in the text becomes the escapes \r\n.
  EXPECT_EQ(json,
            "{\"uuid\": \"a\\\"1\", \"createdAt\": \"1969-07-20 20:17:40.000001Z\", \"updatedAt\": \"2024-03-10 "
            "07:30:00.500Z\", \"text\": \"Said \\\"hi\\\", then left\\r\\n\", \"title\": \"Moon\", \"sentimentLabel\": "
            "\"NEGATIVE\", \"sentimentScore\": 0.1, \"emotionLabel\": \"joy\", \"emotionScore\": 0.8125, "
            "\"actualSentimentLabel\": \"POSITIVE\", \"actualEmotionLabel\": null, \"predictionUpdatedAt\": "
            "\"2024-03-10 07:30:00.500Z\"}");
}

TEST_F(JournalExportTest, ImportFixturesSurviveARoundTrip) {
  for (const auto& entry : fs::directory_iterator(PENWICK_SOURCE_DIR "/tests/fixtures/csv")) {
    SCOPED_TRACE(entry.path().filename().string());
    // The file's stem names its journal, so two fixtures with the same stem would share one.
    const std::string tag = entry.path().stem().string();
    auto source = journal(tag);
    importCsv(*source, entry.path());  // a failing row keeps the rows before it; those go round
    // Read back as an export reads them: a note at a time, oldest first.
    std::vector<Note> notes;
    std::size_t total = 0;
    // The first callback receives the total, the second one note at a time, answering true to go
    // on.
    source->forEachNote([&](std::size_t n) { total = n; },
                        [&](const Note& n) {
                          notes.push_back(n);
                          return true;
                        });
    EXPECT_EQ(total, notes.size());
    // The comparison is strict, so notes with the same creation time may stand in either order.
    EXPECT_TRUE(std::is_sorted(notes.begin(), notes.end(),
                               [](const Note& a, const Note& b) { return a.createdAt < b.createdAt; }));
    // Import errors are ignored above, so an importer that stored nothing would still pass with
    // empty lists. This fixture with a known count rules that out.
    if (tag == "three_rows") ASSERT_EQ(notes.size(), 3u);
    // The suffix keeps the new journals apart from the source, which is still open under the bare
    // tag.
    expectRoundTrips(notes, tag + "-out");
  }
}

TEST_F(JournalExportTest, TenThousandAwkwardNotesSurviveARoundTrip) {
  // A fixed seed draws the same pieces and times on each run, so a failure can be repeated. The
  // ids come from randomString() and not from this generator.
  std::mt19937_64 rng(18);
  // Each piece is awkward for one of the forms: separators, quotes, line ends, blanks, characters
  // of several bytes, a backslash, text that looks like JSON, a formula or a number, and a control
  // character. Joined at random they also form new cases, such as a lone CR followed by a lone LF.
  const std::vector<std::string> pieces = {
      "plain words", ",", "\"", "\"\"", "\r\n", "\n", "\r", "\t", "\xC2\xA0" /* no-break space */,
      "\xE2\x80\xAF", "😀", "👩‍👩‍👧", "日記", "\\", "{\"json\": [1]}", " ", "=1+2", "0042", "1e5", "\x01"};
  // n must not be 0, as the remainder would be undefined. The result runs from 0 to n - 1.
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  // From 1950 to 2049, to the microsecond, across summer-time changes.
  auto when = [&] { return DateTime{std::chrono::microseconds{static_cast<std::int64_t>(rng() % 3155760000000000ULL) - 631152000000000LL}}; };
  std::vector<Note> notes;
  for (int i = 0; i < 10000; ++i) {
    // when() starts 631,152,000 seconds before 1970, at the beginning of 1950, and spans 36,525
    // days, the hundred years to the end of 2049. The two dates are drawn separately, so a note
    // may well be updated before it was created, and that must survive too.
    Note n{randomString(), when(), when(), ""};
    // Joins 0 to 11 pieces, so some texts stay empty.
    for (std::size_t k = pick(12); k > 0; --k) n.text += pieces[pick(pieces.size())];
    // The steps 3, 7 and 11 overlap in every combination: note 231 has a prediction, a user's
    // emotion and a title, note 1 has none of them.
    if (i % 3 == 0) {
      n.emotionLabel = NotesProvider::kEmotionLabels[pick(6)];
      n.emotionScore = std::uniform_real_distribution<double>(0, 1)(rng);
      n.sentimentLabel = pick(2) ? "POSITIVE" : "NEGATIVE";
      n.sentimentScore = std::uniform_real_distribution<double>(0, 1)(rng);
      n.predictionUpdatedAt = when();
    }
    if (i % 7 == 0) n.actualEmotionLabel = "fear";
    if (i % 11 == 0) n.title = pieces[pick(pieces.size())];
    notes.push_back(std::move(n));
  }
  notes[0].uuid = "1234";  // an id that looks like a number stays text
  expectRoundTrips(notes, "generated");
}

TEST_F(JournalExportTest, AFailedOrStoppedExportLeavesNoPartialFile) {
  std::vector<Note> notes(1000, classified());
  // The copies are otherwise identical; distinct ids keep them separate notes.
  for (std::size_t i = 0; i < notes.size(); ++i) notes[i].uuid = std::to_string(i);
  // Every writer hears the total first, then each batch, then the last count;
  // stopped, it leaves what was there before.
  const struct {
    ExportFormat format;
    const char* name;
  } cases[] = {{ExportFormat::Csv, "journal.csv"}, {ExportFormat::Json, "journal.json"},
               {ExportFormat::Markdown, "journal-md"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The complete export goes into a folder of its own, so the stopped one below starts with
    // nothing of it at its target.
    const fs::path whole = root / "whole" / c.name;
    fs::create_directories(whole.parent_path());
    std::vector<std::size_t> seen;
    EXPECT_TRUE(exportNotes(notes, whole, c.format, [&](std::size_t done, std::size_t total) {
      seen.push_back(done);
      EXPECT_EQ(total, 1000u);
      return true;
    }));
    // The count is reported before any note, after each batch of 256, and at the end: three
    // batches make 768, and the remaining 232 bring it to 1000.
    EXPECT_EQ(seen, (std::vector<std::size_t>{0, 256, 512, 768, 1000}));

    const fs::path target = root / c.name;
    // CSV and JSON are single files and get an earlier one to preserve. Markdown is written as a
    // folder and starts with none.
    if (c.format != ExportFormat::Markdown) {
      std::FILE* f = std::fopen(target.c_str(), "w");
      std::fputs("earlier export\n", f);
      std::fclose(f);
    }
    seen.clear();
    EXPECT_FALSE(exportNotes(notes, target, c.format, [&](std::size_t done, std::size_t) {
      seen.push_back(done);
      return done < 512;  // stop after the second batch
    }));
    // At 512 the callback answers false, so neither 768 nor 1000 is ever reported.
    EXPECT_EQ(seen, (std::vector<std::size_t>{0, 256, 512}));
    if (c.format == ExportFormat::Markdown)
      EXPECT_FALSE(fs::exists(target));
    else
      EXPECT_EQ(readFile(target), "earlier export\n");
    // For Markdown there is nothing to remove, which fs::remove() accepts. With both known entries
    // gone, whatever is still in root, hidden names included, was left by the stopped export.
    fs::remove(target);
    fs::remove_all(root / "whole");
    EXPECT_TRUE(fs::is_empty(root)) << "a temporary file was left";
  }
  const fs::path target = root / "journal.csv";

  // The parent folder is missing: the export must fail and not create it.
  EXPECT_THROW(exportNotes(notes, root / "missing" / "journal.csv", ExportFormat::Csv), std::runtime_error);
  EXPECT_FALSE(fs::exists(root / "missing"));

  // The format argument decides, not the extension: this journal.csv holds JSON, as the parse
  // below confirms.
  ASSERT_TRUE(exportNotes(notes, target, ExportFormat::Json));
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "an export holds the whole diary";
  EXPECT_EQ(parseJsonExport(readFile(target)).size(), 1000u);
}

TEST_F(JournalExportTest, FormatsFollowTheNameOrTheOption) {
  // The extension is matched whatever its case, and a name without one means CSV. An unknown name
  // given as the option yields nullopt instead of a default, so the caller can refuse it.
  EXPECT_EQ(exportFormatFor("a/b.JSON"), ExportFormat::Json);
  EXPECT_EQ(exportFormatFor("b.csv"), ExportFormat::Csv);
  EXPECT_EQ(exportFormatFor("journal"), ExportFormat::Csv);
  EXPECT_EQ(exportFormatNamed("Json"), ExportFormat::Json);
  EXPECT_EQ(exportFormatNamed("xml"), std::nullopt);
  EXPECT_EQ(exportFormatFor("journal.Pdf"), ExportFormat::Pdf);
  EXPECT_EQ(exportFormatNamed("PDF"), ExportFormat::Pdf);
}

TEST_F(JournalExportTest, JsonThatIsNoExportIsRejectedWithTheReason) {
  // The four required keys without braces, so that cases can add one bad value after them and
  // nothing else is wrong with the note.
  const std::string body = "\"uuid\": \"a\", \"createdAt\": \"2024-01-01\", \"updatedAt\": \"2024-01-01\", \"text\": \"x\"";
  // Scores of exactly 1 and 0 are the ends of the allowed range, and written as whole numbers they
  // must pass too.
  const std::string ok = "{" + body + ", \"emotionLabel\": \"joy\", \"emotionScore\": 1, \"sentimentScore\": 0}";
  // Each input is paired with a part of the expected message. Notes are counted from 1: a 3 placed
  // after one object is note 2, and a bad note after two good ones is note 3.
  const std::pair<std::string, std::string> cases[] = {
      {"[{\"uuid\": \"a\"", "not valid JSON"},
      {"{\"uuid\": \"a\"}", "expected a list of notes"},
      {"[{\"uuid\": \"a\", \"createdAt\": \"2024-01-01Z\", \"updatedAt\": \"2024-01-01\", \"text\": \"\"}, 3]",
       "note 2: not an object"},
      {"[{\"uuid\": \"a\", \"createdAt\": \"2024-01-01\", \"text\": \"x\"}]", "note 1: the column \"updatedAt\" is missing"},
      {"[{\"uuid\": 7, \"createdAt\": \"2024-01-01\", \"updatedAt\": \"2024-01-01\", \"text\": \"x\"}]",
       "note 1: 7.0 in column \"uuid\" is a number, not text"},
      // The values a classifier or the user gives are Penwick's own, or absent.
      {"[" + ok + ", {" + body + ", \"emotionLabel\": \"Joy\"}]",
       "note 2: \"Joy\" in column \"emotionLabel\" is not a label Penwick knows"},
      {"[{" + body + ", \"actualSentimentLabel\": \"neutral\"}]",
       "note 1: \"neutral\" in column \"actualSentimentLabel\" is not a label Penwick knows"},
      {"[{" + body + ", \"sentimentScore\": 1.5}]", "note 1: 1.5 in column \"sentimentScore\" is not a score from 0 to 1"},
      {"[{" + body + ", \"emotionScore\": -0.25}]", "note 1: -0.25 in column \"emotionScore\" is not a score from 0 to 1"},
      {"[{" + body + ", \"predictionUpdatedAt\": \"yesterday\"}]",
       "note 1: \"yesterday\" in column \"predictionUpdatedAt\" is not a valid date"},
      {"[" + ok + ", " + ok + ", {\"uuid\": \"a\", \"createdAt\": \"2024-01-01\", \"updatedAt\": \"2024-01-01\", "
       "\"text\": \"half \\ud83d of a pair\"}]",
       "note 3: a text holds a lone surrogate (\\ud83d), which is no character"},
      {"[{\"uuid\": \" \", \"createdAt\": \"2024-01-01\", \"updatedAt\": \"2024-01-01\", \"text\": \"x\"}]",
       "note 1: column \"uuid\" holds only blanks"},
  };
  // The sound note has to pass first; otherwise the cases built on it might be rejected for some
  // other reason.
  EXPECT_EQ(parseJsonExport("[" + ok + "]").size(), 1u);
  for (const auto& [json, why] : cases) {
    try {
      parseJsonExport(json);
      // Reached only when the parser accepted an input it should refuse.
      ADD_FAILURE() << json;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(why), std::string::npos) << e.what();
    }
  }
}

TEST_F(JournalExportTest, CommandLineExportsAndRestoresTheJournal) {
  // home picks the data folder under root, so "a" and "b" are two separate journals. The result
  // pairs the exit code with everything the command printed, errors included.
  auto run = [&](const std::string& home, const std::string& args) {
    std::string cmd = "XDG_DATA_HOME='" + (root / home).string() + "' '" PENWICK_BINARY_DIR "/penwick-cli' " + args +
                      " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    // The output is read to its end before this, so the child never writes into a closed pipe.
    // pclose() waits for it and returns a wait status, from which the exit code is taken.
    return std::make_pair(WEXITSTATUS(pclose(p)), out);
  };
  const std::string fixture = PENWICK_SOURCE_DIR "/tests/fixtures/csv/exact_text.csv";
  ASSERT_EQ(run("a", "import '" + fixture + "'").first, 0);
  auto [status, out] = run("a", "export '" + (root / "a.json").string() + "'");
  ASSERT_EQ(status, 0) << out;
  EXPECT_NE(out.find("Exported 4 notes"), std::string::npos) << out;
  // The option settles the format where the name a.txt does not ask for CSV.
  ASSERT_EQ(run("a", "export '" + (root / "a.txt").string() + "' --format csv").first, 0);
  EXPECT_EQ(run("a", "export x --format xml").first, 1);

  // The JSON export restored into an empty journal exports the same bytes again.
  auto restored = run("b", "import '" + (root / "a.json").string() + "'");
  ASSERT_EQ(restored.first, 0) << restored.second;
  EXPECT_NE(restored.second.find("Imported 4 notes (4 new, 0 replaced)"), std::string::npos) << restored.second;
  ASSERT_EQ(run("b", "export '" + (root / "b.json").string() + "'").first, 0);
  ASSERT_EQ(run("b", "export '" + (root / "b.csv").string() + "'").first, 0);
  // The JSON carries the whole note, so equal bytes mean that nothing was lost or altered on the
  // way through the second journal.
  EXPECT_EQ(readFile(root / "b.json"), readFile(root / "a.json"));
  EXPECT_EQ(readFile(root / "b.csv"), readFile(root / "a.txt"));
}

namespace {
// Opening a pipe for reading waits until someone opens it for writing, and fread() returns 0 only
// once the writer has closed it. Call this from a thread of its own.
std::string readAllFrom(const fs::path& fifo) {
  std::FILE* f = std::fopen(fifo.c_str(), "r");
  std::string out;
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, f)) out.append(buf, n);
  std::fclose(f);
  return out;
}

// Sorted, because a directory is listed in no particular order.
std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}
}  // namespace

// The name the user gives may be a link, a pipe, a terminal or something that
// must never be replaced: a link is followed and stays a link, a pipe and a
// device node are written through and stay what they are, the rest is refused.
// penwick-cli import checks a JSON file as it checks a CSV file, reads lines
// that end in CR alone, and says which uuids several rows share.
TEST_F(JournalExportTest, CommandLineImportChecksEveryFile) {
  // timeout ends a command that hangs, for instance on the pipe, after 20 seconds. It then exits
  // with 124, which no case expects, so the test fails instead of hanging.
  auto run = [&](const std::string& args) {
    std::string cmd = "XDG_DATA_HOME='" + (root / "home").string() + "' timeout 20 '" PENWICK_BINARY_DIR
                      "/penwick-cli' import " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    return std::make_pair(WEXITSTATUS(pclose(p)), out);
  };
  ::mkfifo((root / "pipe.json").c_str(), 0600);
  {
    std::FILE* big = std::fopen((root / "big.json").c_str(), "w");
    // 300 << 20 is 314,572,800 bytes, above the 256 MB limit. The file is all zero bytes and no
    // JSON, so the expected message appears only if the size is checked before the content is
    // parsed.
    ASSERT_EQ(::ftruncate(fileno(big), std::int64_t{300} << 20), 0);  // sparse: takes no room
    std::fclose(big);
  }
  // The rest of a note after its uuid, closing brace included.
  const std::string row = "\"createdAt\": \"2024-01-01\", \"updatedAt\": \"2024-01-01\", \"text\": \"x\"}";
  dir.write("shared.json", "[{\"uuid\": \"a1\", " + row + ", {\"uuid\": \"b\", " + row + ", {\"uuid\": \"a1\", " + row + "]");
  dir.write("cr.csv", "uuid,date,text,modifiedDate\ra,2024-01-01,one,2024-01-01\rb,2024-01-01,two,2024-01-01\r");
  dir.write("header.csv", "uuid,date,text,modifiedDate\r\n");
  // The order of the cases matters: they all import into the one journal under "home", and what a
  // file counts as new or replaced depends on those before it.
  struct Case {
    std::string file;
    int status;
    std::string says;
  } cases[] = {
      {"pipe.json", 1, "Cannot read \"" + (root / "pipe.json").string() + "\": it is a pipe, not a file"},
      {"big.json", 1, "it is 300 MB; files up to 256 MB can be imported"},
      {"shared.json", 0, "Imported 3 notes (2 new, 1 replaced); 2 notes share the uuid a1 as notes 1 and 3; the later one was kept"},
      {"cr.csv", 0, "Imported 2 notes (1 new, 1 replaced)"},  // b came with shared.json
      {"header.csv", 1, "it has no rows to import, only a header line"},
  };
  for (const Case& c : cases) {
    auto [status, out] = run("'" + (root / c.file).string() + "'");
    EXPECT_EQ(status, c.status) << c.file << ": " << out;
    EXPECT_NE(out.find(c.says), std::string::npos) << c.file << ": " << out;
  }
}

TEST_F(JournalExportTest, ExportWritesWhereTheNameLeads) {
  const std::vector<Note> notes = {classified()};
  // Built with the same two functions whose exact output FilesHaveTheDocumentedForm pins down.
  const std::string expected = [&] {
    std::string csv = csvHeader();
    appendCsvRecord(csv, notes[0]);
    return csv;
  }();
  fs::create_directory(root / "sub");
  // make runs in the loop just before its export, not when the table is built. check is called
  // only when refused is null, which is why the refused cases can leave it empty.
  struct Case {
    const char* name;
    std::function<fs::path()> make;  // returns the path to export to
    const char* refused;             // the reason, or null when written
    std::function<void(const fs::path&)> check;
  } cases[] = {
      {"link to a file",
       [&] {
         dir.write("real.csv", "old");
         // The target is relative, so it is resolved from the folder of the link and not from the
         // working directory.
         fs::create_symlink("real.csv", root / "link.csv");
         return root / "link.csv";
       },
       nullptr,
       [&](const fs::path& p) {
         EXPECT_TRUE(fs::is_symlink(p));
         EXPECT_EQ(readFile(root / "real.csv"), expected);
       }},
      {"chain of links to a file not made yet",
       [&] {
         // One relative and one absolute link, ending at a file that does not exist in a folder
         // that does. The export has to follow both and create only the last.
         fs::create_symlink("sub/new.csv", root / "second.csv");
         fs::create_symlink(root / "second.csv", root / "first.csv");
         return root / "first.csv";
       },
       nullptr,
       [&](const fs::path& p) {
         EXPECT_TRUE(fs::is_symlink(p));
         EXPECT_TRUE(fs::is_symlink(root / "second.csv"));
         EXPECT_EQ(readFile(root / "sub/new.csv"), expected);
       }},
      {"folder", [&] { return root / "sub"; }, "it is a folder", nullptr},
      {"link to a folder",
       [&] {
         fs::create_directory_symlink("sub", root / "folder-link");
         return root / "folder-link";
       },
       "it is a folder", nullptr},
      {"pipe nobody reads",
       [&] {
         ::mkfifo((root / "lonely").c_str(), 0600);
         // Opening a pipe for writing normally waits for a reader. With none here, the export must
         // report that instead of waiting.
         return root / "lonely";
       },
       "nobody is reading from it", nullptr},
      {"socket",
       [&] {
         int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un addr{};
         addr.sun_family = AF_UNIX;
         // sun_path is a short fixed array, so the copy is bounded and stays terminated.
         std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", (root / "sock").c_str());
         ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
         ::close(s);
         // bind() made the entry in the folder and closing the socket does not remove it, so a
         // socket file is left to export to.
         return root / "sock";
       },
       "it is a socket", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path target = c.make();
    if (c.refused) {
      // The message names the path as the caller gave it: for the link to a folder, the link and
      // not the folder behind it.
      EXPECT_EQ(penwick::testing::errorOf([&] { exportNotes(notes, target, ExportFormat::Csv); }),
                "cannot write " + target.string() + ": " + c.refused);
    } else {
      ASSERT_TRUE(exportNotes(notes, target, ExportFormat::Csv));
      c.check(target);
    }
  }
  // The refused targets must still be what they were, not replaced by a file of the same name.
  EXPECT_TRUE(fs::is_directory(root / "sub"));
  EXPECT_EQ(fs::status(root / "lonely").type(), fs::file_type::fifo);
  EXPECT_EQ(fs::symlink_status(root / "sock").type(), fs::file_type::socket);

  // A pipe with a reader takes the export as it is written, and stays a pipe.
  ::mkfifo((root / "pipe").c_str(), 0600);
  std::string received;
  // Needs its own thread, since it blocks until the export below opens the other end.
  std::thread reader([&] { received = readAllFrom(root / "pipe"); });
  // The reader may not have opened its end yet.
  bool written = false;
  // An attempt made before the reader is there throws, as for the lonely pipe above. Up to 200
  // tries with pauses of 10 ms allow about two seconds.
  for (int i = 0; i < 200 && !written; ++i) {
    try {
      written = exportNotes(notes, root / "pipe", ExportFormat::Csv);
    } catch (const std::runtime_error&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // The reader finishes when the export closes its end; received may be read only after this.
  reader.join();
  EXPECT_TRUE(written);
  EXPECT_EQ(received, expected);
  EXPECT_EQ(fs::status(root / "pipe").type(), fs::file_type::fifo);

  // A device node (made here, the same device as /dev/null) is written
  // through and never replaced by a file.
  if (::geteuid() == 0) {
    // Making a device node takes root's rights, hence the check above.
    ASSERT_EQ(::mknod((root / "null").c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);
    EXPECT_TRUE(exportNotes(notes, root / "null", ExportFormat::Json));
    EXPECT_EQ(fs::status(root / "null").type(), fs::file_type::character);
    // A block device, unlike the character device above, is refused and must remain in place.
    ASSERT_EQ(::mknod((root / "disk").c_str(), S_IFBLK | 0600, makedev(7, 0)), 0);
    EXPECT_EQ(penwick::testing::errorOf([&] { exportNotes(notes, root / "disk", ExportFormat::Csv); }),
              "cannot write " + (root / "disk").string() + ": it is a device");
    EXPECT_EQ(fs::status(root / "disk").type(), fs::file_type::block);
  }
}

// An export cut short (the program killed) leaves its temporary file under a
// name the program knows; the next export into that folder removes it, and
// leaves alone one still being written, and everything else.
TEST_F(JournalExportTest, TemporaryFilesOfInterruptedExportsAreRemovedByTheNext) {
  std::vector<Note> notes(1000, classified());
  for (std::size_t i = 0; i < notes.size(); ++i) notes[i].uuid = std::to_string(i);
  const fs::path target = root / "journal.json";
  // The child gets its own copy of the notes and shares only the folder, where the parent then
  // sees what it left.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // SIGKILL cannot be caught, so no destructor or other cleanup runs in the child. It strikes at
    // the first report of progress, when the temporary file already exists. The _exit(0) below is
    // reached only if no report came, and then WIFSIGNALED fails.
    exportNotes(notes, target, ExportFormat::Json, [](std::size_t, std::size_t) {
      ::raise(SIGKILL);
      return true;
    });
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  std::vector<std::string> left = namesIn(root);
  // A single entry, the temporary one: journal.json itself must not appear before the export is
  // complete.
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(isPartialName(left[0])) << left[0];
  EXPECT_TRUE(left[0].starts_with(".journal.json.penwick-partial-")) << left[0];

  // Another export, still writing: its file is locked.
  const fs::path busy = dir.write(".other.csv.penwick-partial-Ab12Cd", "in progress");
  const int busyFd = ::open(busy.c_str(), O_RDONLY);
  // A flock belongs to the open file description, so the export, which has to open the file anew,
  // meets this lock even within the same process. busyFd must stay open until the export is over,
  // as closing it releases the lock.
  ASSERT_EQ(::flock(busyFd, LOCK_EX | LOCK_NB), 0);
  // Its main file is missing and nobody holds a lock on it, so this one must be removed.
  dir.write(".x.sqlite.penwick-partial-Zz9Zz9-journal", "orphan journal");
  dir.write(".bashrc.abcdef", "not ours");
  dir.write("notes.penwick-partial-abcdef", "not hidden: not ours");

  std::vector<std::string> during;
  // Writes journal.csv, while the killed child was writing journal.json: the clearing covers the
  // whole folder and not just leftovers of the same target.
  ASSERT_TRUE(exportNotes(notes, root / "journal.csv", ExportFormat::Csv, [&](std::size_t done, std::size_t) {
    // Looks at the folder after the first batch, in the middle of the export. The child's file
    // must already be gone by then, or the count below would be higher than 2.
    if (done == 256) during = namesIn(root);
    return true;
  }));
  EXPECT_EQ(std::count_if(during.begin(), during.end(), [](const std::string& n) { return isPartialName(n); }), 2)
      << "this export's own and the busy one";
  // The export's own temporary file has become journal.csv. The busy one survives through its
  // lock, the other two because they lack the marker or the leading dot.
  EXPECT_EQ(namesIn(root), (std::vector<std::string>{".bashrc.abcdef", busy.filename().string(), "journal.csv",
                                                     "notes.penwick-partial-abcdef"}));
  ::close(busyFd);
}
