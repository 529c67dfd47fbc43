// SPDX-License-Identifier: GPL-3.0-or-later
#include "journal_files/csv_rows.h"

#include <algorithm>
#include <span>
#include <stdexcept>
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

CsvRows::CsvRows(std::string data) : _data(std::move(data)) { check(); }

CsvRows CsvRows::fromFile(const std::string& path, std::size_t pieceBytes) {
  CsvRows rows;
  rows._path = path;
  rows._pieceBytes = std::max<std::size_t>(pieceBytes, 1);
  rows._version = CsvFile(path).version();
  rows.check();
  return rows;
}

void CsvRows::check() {
  std::vector<Column> columns;
  forEachRecord(columns, [this](std::span<CsvField>, std::size_t) { ++_size; });
  _hasHeader = !columns.empty();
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
