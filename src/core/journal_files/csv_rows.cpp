// SPDX-License-Identifier: GPL-3.0-or-later
#include "journal_files/csv_rows.h"

#include <algorithm>
#include <span>
#include <stdexcept>
#include <vector>

#include "journal_files/csv_importer.h"
#include "journal_files/csv_reader.h"

namespace penwick {

namespace {

struct Column {
  std::string name;
  std::size_t position;  // the last header position with this name: later columns win
  bool keepText;         // an imported column: the text as written, never a number
};

std::vector<Column> columnsOf(std::span<CsvField> header) {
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

using RecordHandler = std::function<void(std::span<CsvField> fields, std::size_t line)>;

// The data records of `data`, each checked against the header, whose columns
// land in `columns`. The check and every later pass go through here, so they
// agree on every record.
void forEachRecord(std::string_view data, std::vector<Column>& columns, const RecordHandler& onRecord) {
  bool header = true;
  std::size_t headerSize = 0;
  readCsvRecords(data, [&](std::span<CsvField> fields, std::size_t line) {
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
  });
}

}  // namespace

CsvRows::CsvRows(std::string data) : _data(std::move(data)) {
  std::vector<Column> columns;
  forEachRecord(_data, columns, [this](std::span<CsvField>, std::size_t) { ++_size; });
  _hasHeader = !columns.empty();
}

void CsvRows::forEachRow(const RowHandler& onRow) const {
  std::vector<Column> columns;
  Dict row;
  forEachRecord(_data, columns, [&](std::span<CsvField> fields, std::size_t line) {
    row.clear();
    for (const Column& c : columns) {
      CsvField& f = fields[c.position];
      row.emplace_back(c.name, c.keepText ? Value(std::move(f.text)) : csvValue(std::move(f)));
    }
    onRow(row, line);
  });
}

}  // namespace penwick
