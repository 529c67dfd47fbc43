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

// The first character that is not a blank or a byte-order mark.
char firstSign(std::string_view data) {
  if (data.starts_with("\xEF\xBB\xBF")) data.remove_prefix(3);
  for (char c : data)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return c;
  return '\0';
}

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

JournalSourcePtr JournalSource::read(const std::string& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) {
    auto source = std::make_shared<JournalSource>();
    source->_format = JournalFormat::Markdown;
    MarkdownFolder folder;
    try {
      folder = readMarkdownFolder(path);
    } catch (const std::exception& e) {
      throw std::runtime_error("Cannot read \"" + path + "\": " + e.what());
    }
    for (const Note& n : folder.notes) source->_rows.push_back(NoteJ::toRecord(n));
    source->_files = std::move(folder.files);
    if (folder.undated)
      source->_notices.push_back(counted(folder.undated, "file", "files") +
                                 " without a date in the name " + (folder.undated == 1 ? "was" : "were") +
                                 " left out");
    return source;
  }
  std::string data = readImportFile(path);
  // A single Markdown or text file: its time comes from the file when its name has none.
  const std::string name = fs::path(path).filename().string();
  if (!isZip(data) && firstSign(data) != '{' && firstSign(data) != '[' &&
      (data.starts_with("---\n") || data.starts_with("---\r\n") || isMarkdownName(name))) {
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
  return fromBytes(std::move(data), path);
}

JournalSourcePtr JournalSource::fromBytes(std::string data, const std::string& name) {
  auto source = std::make_shared<JournalSource>();
  try {
    const char sign = firstSign(data);
    if (isZip(data) || sign == '{') {
      source->_format = JournalFormat::DayOne;
      DayOneJournal journal = readDayOne(data);
      source->_rows.reserve(journal.notes.size());
      for (const Note& n : journal.notes) source->_rows.push_back(NoteJ::toRecord(n));
      source->_notices = journal.notices();
    } else if (sign == '[') {
      source->_format = JournalFormat::PenwickJson;
      source->_rows = parseJsonRecords(data);
    } else {
      source->_format = JournalFormat::Csv;
      const bool hasBytes = !data.empty();
      source->_csv = std::make_shared<const CsvRows>(std::move(data));
      // Something was in the file, and none of it is a note: never "Imported 0 notes".
      if (hasBytes && source->_csv->size() == 0) throw std::runtime_error("it has no rows to import, only a header line");
    }
  } catch (const std::exception& e) {
    throw std::runtime_error("Cannot read \"" + name + "\": " + e.what());
  }
  return source;
}

std::vector<SharedUuid> JournalSource::sharedUuids() const {
  if (_csv) return _csv->sharedUuids();
  std::map<std::string, std::vector<std::size_t>> positions;
  for (std::size_t i = 0; i < _rows.size(); ++i)
    if (const auto* uuid = find(_rows[i], "uuid"); uuid && std::holds_alternative<std::string>(*uuid))
      positions[std::get<std::string>(*uuid)].push_back(i + 1);
  std::vector<SharedUuid> shared;
  for (auto& [uuid, at] : positions)
    if (at.size() > 1) shared.push_back({uuid, std::move(at)});
  std::sort(shared.begin(), shared.end(), [](const SharedUuid& a, const SharedUuid& b) { return a.lines[0] < b.lines[0]; });
  return shared;
}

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

bool JournalSource::empty() const { return _csv ? _csv->empty() : false; }

void JournalSource::forEachRow(const RowHandler& onRow) const {
  RowPlace place;
  if (_csv) {
    _csv->forEachRow([&](const Dict& row, std::size_t line) {
      ++place.index;
      place.line = line;
      onRow(row, CSVImporter::importColumns(), place);
    });
    return;
  }
  for (std::size_t i = 0; i < _rows.size(); ++i) {
    place.index = i + 1;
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
