// SPDX-License-Identifier: GPL-3.0-or-later
#include "journal_files/csv_rows.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "journal_files/csv_importer.h"
#include "journal_files/csv_reader.h"

namespace penwick {

struct CsvRows::Column {
  std::string name;
  std::size_t position;  // the last header position with this name: later columns win
  bool keepText;         // an imported column: the text as written, never a number
};

std::vector<CsvRows::Column> CsvRows::columnsOf(std::span<CsvField> header) {
  const auto& imported = CSVImporter::importColumns();
  std::vector<Column> columns;
  for (std::size_t i = 0; i < header.size(); ++i) {
    const std::string& name = header[i].text;
    auto it = std::find_if(columns.begin(), columns.end(), [&](const Column& c) { return c.name == name; });
    if (it != columns.end()) {
      it->position = i;
    } else {
      bool keepText = std::find(imported.begin(), imported.end(), name) != imported.end();
      columns.push_back({name, i, keepText});
    }
  }
  return columns;
}

// The data records, each checked against the header, whose columns land in
// `columns`. The check and every later pass go through here, so they agree on
// every record. A file is read a piece at a time, each piece cut after a
// record's line feed.
void CsvRows::forEachRecord(std::vector<Column>& columns, const RecordHandler& onRecord) const {
  bool header = true;
  std::size_t headerSize = 0;
  auto onFields = [&](std::span<CsvField> fields, std::size_t line) {
    if (header) {
      header = false;
      headerSize = fields.size();
      columns = columnsOf(fields);
      return;
    }
    if (fields.size() < headerSize)
      throw std::runtime_error("line " + std::to_string(line) + " has " + std::to_string(fields.size()) +
                               (fields.size() == 1 ? " field" : " fields") + ", fewer than the " +
                               std::to_string(headerSize) + " columns of the header");
    onRecord(fields, line);
  };
  if (_path.empty()) {
    readCsvRecords(_data, onFields);
    return;
  }
  CsvFile file(_path);
  if (!_version.empty() && file.version() != _version)
    throw file.error("it changed after it was checked; import it again");
  std::string buffer;
  std::size_t line = 1;
  bool fileStart = true;
  for (bool atEnd = false; !atEnd;) {
    const std::size_t had = buffer.size();
    buffer.resize(had + _pieceBytes);
    const std::size_t got = file.read(buffer.data() + had, _pieceBytes);
    buffer.resize(had + got);
    atEnd = got == 0;
    const std::size_t cut = atEnd ? buffer.size() : lastRecordEnd(buffer, fileStart);
    if (cut == 0 && !atEnd) continue;  // no record ends yet: read on
    line = readCsvRecords(std::string_view(buffer).substr(0, cut), line, onFields);
    buffer.erase(0, cut);
    fileStart = false;
  }
}

CsvRows::CsvRows(std::string data) : _data(std::move(data)), _bytes(_data.size()) { check(); }

CsvRows CsvRows::fromFile(const std::string& path, std::size_t pieceBytes) {
  CsvRows rows;
  rows._path = path;
  rows._pieceBytes = std::max<std::size_t>(pieceBytes, 1);
  {
    CsvFile file(path);
    rows._version = file.version();
    rows._bytes = file.size();
  }
  rows.check();
  return rows;
}

void CsvRows::check() {
  std::vector<Column> columns;
  // Each row's uuid as a hash and its line: 16 bytes a row, however long the
  // uuids, so the check stays within the import's memory.
  std::vector<std::pair<std::size_t, std::size_t>> seen;
  std::optional<std::size_t> uuidAt;
  forEachRecord(columns, [&](std::span<CsvField> fields, std::size_t line) {
    if (_size++ == 0)
      for (const Column& c : columns)
        if (c.name == "uuid") uuidAt = c.position;
    if (uuidAt) seen.emplace_back(std::hash<std::string_view>{}(fields[*uuidAt].text), line);
  });
  _hasHeader = !columns.empty();
  std::sort(seen.begin(), seen.end());
  std::unordered_set<std::size_t> candidates;
  for (std::size_t i = 1; i < seen.size(); ++i)
    if (seen[i].first == seen[i - 1].first) candidates.insert(seen[i].first);
  if (candidates.empty()) return;
  // Rare: the rows whose hashes meet are read once more for their uuids.
  std::map<std::string, std::vector<std::size_t>> lines;
  forEachRecord(columns, [&](std::span<CsvField> fields, std::size_t line) {
    const std::string& uuid = fields[*uuidAt].text;
    if (candidates.contains(std::hash<std::string_view>{}(uuid))) lines[uuid].push_back(line);
  });
  for (auto& [uuid, at] : lines)
    if (at.size() > 1) _shared.push_back({uuid, std::move(at)});
  std::sort(_shared.begin(), _shared.end(),
            [](const SharedUuid& a, const SharedUuid& b) { return a.lines.front() < b.lines.front(); });
}

void CsvRows::forEachRow(const RowHandler& onRow) const {
  std::vector<Column> columns;
  Dict row;
  forEachRecord(columns, [&](std::span<CsvField> fields, std::size_t line) {
    row.clear();
    for (const Column& c : columns) {
      CsvField& f = fields[c.position];
      row.emplace_back(c.name, c.keepText ? Value(std::move(f.text)) : csvValue(std::move(f)));
    }
    onRow(row, line);
  });
}

}  // namespace penwick
