// SPDX-License-Identifier: GPL-3.0-or-later
#include "journal_files/journal_source.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <stdexcept>

#include "journal_files/csv_importer.h"
#include "journal_files/day_one_reader.h"
#include "journal_files/journal_export.h"
#include "journal_files/markdown_files.h"
#include "models/note_j.h"

namespace fs = std::filesystem;

namespace penwick {

namespace {

// The first character that is not a blank or, at the file's start, a byte-order mark.
char firstSign(std::string_view data, bool fileStart = true) {
  // Three bytes of a byte-order mark count as blank only at the very start; fileStart passes false
  // for later pieces, where they would be content.
  if (fileStart && data.starts_with("\xEF\xBB\xBF")) data.remove_prefix(3);
  for (char c : data)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return c;
  // Stands for "nothing but blanks", which makes fileStart read another piece.
  return '\0';
}

// What read needs to tell the forms apart. The two members can come from different places: after a
// long run of blanks, sign is found in a later piece than head.
struct FileStart {
  std::string head;  // the first piece
  char sign = '\0';  // firstSign of the whole file
};

// The file's first piece, read on until something other than blanks shows.
FileStart fileStart(const std::string& path) {
  constexpr std::size_t kPiece = 64 << 10;
  CsvFile file(path);
  FileStart start;
  std::string piece(kPiece, '\0');
  for (bool first = true;; first = false) {
    // Cuts the string to the bytes that were read, so an empty piece marks the end of the file.
    piece.resize(file.read(piece.data(), kPiece));
    if (first) start.head = piece;
    // A file of blanks alone is read to its end and returns with sign still '\0'; an empty file
    // returns after the first read with an empty head.
    if ((start.sign = firstSign(piece, first)) != '\0' || piece.empty()) return start;
    // Restores the full length, since the next read may write up to kPiece bytes into the string.
    piece.resize(kPiece);
  }
}

// Something was in the file, and none of it is a note: never "Imported 0 notes".
void requireRows(const CsvRows& csv, const std::string& name) {
  // A file of zero bytes passes; one with bytes but no rows is refused.
  if (csv.bytes() > 0 && csv.size() == 0)
    throw std::runtime_error("Cannot read \"" + name + "\": it has no rows to import, only a header line");
}

// The time of a Markdown file's last change, cut to microseconds: 123456789 nanoseconds become
// 123456. If stat fails, a default DateTime is returned and no error is raised.
DateTime modifiedTime(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  using namespace std::chrono;
  return DateTime{seconds{st.st_mtim.tv_sec}} + microseconds{st.st_mtim.tv_nsec / 1000};
}

std::string counted(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

const char* formatName(JournalFormat format) {
  switch (format) {
    case JournalFormat::Csv: return "CSV";
    case JournalFormat::PenwickJson: return "Penwick JSON export";
    case JournalFormat::DayOne: return "Day One export";
    case JournalFormat::Markdown: return "Markdown";
  }
  return "";
}

// Decides by content before name: a folder is read as Markdown, then zip and JSON are known by how
// they begin, then Markdown by its first line or its name, and the rest is read as CSV. Errors
// raised while parsing are given the path here or in fromBytes.
JournalSourcePtr JournalSource::read(const std::string& path) {
  std::error_code ec;
  // With an error code this does not throw for a path that cannot be examined; the call gives
  // false, and opening the file below has to report the trouble.
  if (fs::is_directory(path, ec)) {
    auto source = std::make_shared<JournalSource>();
    source->_format = JournalFormat::Markdown;
    MarkdownFolder folder;
    try {
      folder = readMarkdownFolder(path);
    } catch (const std::exception& e) {
      throw std::runtime_error("Cannot read \"" + path + "\": " + e.what());
    }
    // Rows and files are matched by index in forEachRow, so both lists must keep the order in
    // which the folder was read.
    for (const Note& n : folder.notes) source->_rows.push_back(NoteJ::toRecord(n));
    source->_files = std::move(folder.files);
    if (folder.undated)
      source->_notices.push_back(counted(folder.undated, "file", "files") +
                                 " without a date in the name " + (folder.undated == 1 ? "was" : "were") +
                                 " left out");
    return source;
  }
  // The form is told from the file's start; a CSV file is then checked and
  // read a piece at a time, never held whole.
  const FileStart start = fileStart(path);
  // A single Markdown or text file: its time comes from the file when its name has none.
  const std::string name = fs::path(path).filename().string();
  // Zip and JSON are ruled out before the Markdown test, so an archive is read as one whatever its
  // name.
  const bool other = isZip(start.head) || start.sign == '{' || start.sign == '[';
  // A first line of "---" marks a Markdown file even when its name does not, with either kind of
  // line ending.
  if (!other && (start.head.starts_with("---\n") || start.head.starts_with("---\r\n") || isMarkdownName(name))) {
    std::string data = readImportFile(path);
    auto source = std::make_shared<JournalSource>();
    source->_format = JournalFormat::Markdown;
    try {
      source->_rows.push_back(NoteJ::toRecord(readMarkdownNote(data, name, modifiedTime(path))));
    } catch (const std::exception& e) {
      throw std::runtime_error("Cannot read \"" + path + "\": " + e.what());
    }
    source->_files.push_back(name);
    return source;
  }
  // These forms are parsed from memory as a whole, unlike the CSV file below.
  if (other) return fromBytes(readImportFile(path), path);
  auto source = std::make_shared<JournalSource>();
  try {
    source->_csv = std::make_shared<const CsvRows>(CsvRows::fromFile(path));
  } catch (const CsvFileError&) {
    throw;  // names the file already
  } catch (const std::exception& e) {
    throw std::runtime_error("Cannot read \"" + path + "\": " + e.what());
  }
  // Stands outside the try block because its message names the file already and would be given the
  // path twice.
  requireRows(*source->_csv, path);
  return source;
}

// Tells Day One, Penwick JSON and CSV apart by their beginning; there is no branch for Markdown,
// so whatever is neither zip nor JSON is taken as CSV. name only serves the messages.
JournalSourcePtr JournalSource::fromBytes(std::string data, const std::string& name) {
  auto source = std::make_shared<JournalSource>();
  try {
    const char sign = firstSign(data);
    // A journal on its own is one object and a Penwick export is a list, so the first sign is
    // enough to separate them.
    if (isZip(data) || sign == '{') {
      source->_format = JournalFormat::DayOne;
      DayOneJournal journal = readDayOne(data);
      source->_rows.reserve(journal.notes.size());
      for (const Note& n : journal.notes) source->_rows.push_back(NoteJ::toRecord(n));
      source->_notices = journal.notices();
    } else if (sign == '[') {
      source->_format = JournalFormat::PenwickJson;
      // The records are kept as read, without the conversion to notes that parseJsonExport makes,
      // so a label or date that is wrong is not noticed at this point.
      source->_rows = parseJsonRecords(data);
    } else {
      // Moves the bytes into the rows, so data must not be used after this; the check below asks
      // _csv instead.
      source->_csv = std::make_shared<const CsvRows>(std::move(data));
    }
  } catch (const std::exception& e) {
    throw std::runtime_error("Cannot read \"" + name + "\": " + e.what());
  }
  // Only CSV is checked for missing rows, and outside the try block, so the name is not added a
  // second time.
  if (source->_csv) requireRows(*source->_csv, name);
  return source;
}


// CSV rows answer for themselves, with places that sharedWording calls lines. For the other forms
// the places are 1-based positions, and rows whose uuid is missing or not text are passed over.
std::vector<SharedUuid> JournalSource::sharedUuids() const {
  if (_csv) return _csv->sharedUuids();
  std::map<std::string, std::vector<std::size_t>> positions;
  for (std::size_t i = 0; i < _rows.size(); ++i)
    if (const auto* uuid = find(_rows[i], "uuid"); uuid && std::holds_alternative<std::string>(*uuid))
      positions[std::get<std::string>(*uuid)].push_back(i + 1);
  std::vector<SharedUuid> shared;
  for (auto& [uuid, at] : positions)
    if (at.size() > 1) shared.push_back({uuid, std::move(at)});
  // Puts the groups in the order of their first appearance, as the map has them sorted by uuid.
  std::sort(shared.begin(), shared.end(), [](const SharedUuid& a, const SharedUuid& b) { return a.lines[0] < b.lines[0]; });
  return shared;
}

// Gives the plural noun and the words that go before the places from sharedUuids, so the wording
// has to match what those numbers count: lines for CSV, positions otherwise.
std::pair<const char*, const char*> JournalSource::sharedWording() const {
  switch (_format) {
    case JournalFormat::Csv: return {"rows", " on lines "};
    case JournalFormat::PenwickJson: return {"notes", " as notes "};
    case JournalFormat::DayOne: return {"entries", " as entries "};
    case JournalFormat::Markdown: return {"files", " as files "};
  }
  return {"rows", " at "};
}

std::size_t JournalSource::size() const { return _csv ? _csv->size() : _rows.size(); }

// The forms other than CSV answer false even when they hold no rows; size() gives their count.
bool JournalSource::empty() const { return _csv ? _csv->empty() : false; }

// Hands out each row with the columns that fit it: the importer's for CSV, the record's own names
// for the rest. One RowPlace is updated from row to row, so a reference to it does not keep an
// earlier place.
void JournalSource::forEachRow(const RowHandler& onRow) const {
  RowPlace place;
  if (_csv) {
    _csv->forEachRow([&](const Dict& row, std::size_t line) {
      ++place.index;
      // The line is told by the CSV rows and is not the index: the header, and texts that run over
      // several lines, push it ahead.
      place.line = line;
      onRow(row, CSVImporter::importColumns(), place);
    });
    return;
  }
  for (std::size_t i = 0; i < _rows.size(); ++i) {
    place.index = i + 1;
    // Only Markdown sources fill _files; for the others file stays empty and describe uses the
    // number.
    if (i < _files.size()) place.file = _files[i];
    onRow(_rows[i], NoteJ::recordColumns(), place);
  }
}

std::string JournalSource::describe(const RowPlace& place, const std::string& why) const {
  const std::string n = std::to_string(place.index);
  switch (_format) {
    case JournalFormat::Csv: return "Row " + n + ": " + why + " (line " + std::to_string(place.line) + ")";
    case JournalFormat::PenwickJson: return "Note " + n + ": " + why;
    case JournalFormat::DayOne: return "Entry " + n + ": " + why;
    case JournalFormat::Markdown: return (place.file.empty() ? "File " + n : place.file) + ": " + why;
  }
  return why;
}

}  // namespace penwick
