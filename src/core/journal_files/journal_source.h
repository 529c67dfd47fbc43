// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A journal brought in from outside, whatever its form, checked whole and then
// handed to the importer one row at a time: every form reaches the store
// through the same row path (CSVImporter::importRowDict, then the store's
// upsertFromDict), with the same checks of each row.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "journal_files/csv_rows.h"
#include "models/value.h"

namespace penwick {

enum class JournalFormat {
  Csv,          // the import columns uuid, date, text, modifiedDate
  PenwickJson,  // Penwick's own export, every field of a note
  DayOne,       // a Day One JSON export: the .zip, or its journal .json
  Markdown,     // a folder of Markdown or text files, or one such file
};

// "CSV", "Penwick JSON export", "Day One export", "Markdown".
const char* formatName(JournalFormat format);

// Where a row stands in its source, for messages.
struct RowPlace {
  std::size_t index = 0;  // 1-based
  std::size_t line = 0;   // CSV: the line the record starts on
  std::string file;       // Markdown: the file's name
};

class JournalSource;
using JournalSourcePtr = std::shared_ptr<const JournalSource>;

class JournalSource {
 public:
  using RowHandler =
      std::function<void(const Dict& row, const std::vector<std::string>& columns, const RowPlace& place)>;

  // Reads `path`, a file or a folder of Markdown files, and tells its form by
  // its content: a zip archive or a JSON object with "entries" is Day One, a
  // JSON list is Penwick's export, a file with Penwick's front matter or named
  // .md/.markdown/.txt is Markdown, anything else CSV. The whole is checked
  // (UTF-8, quotes, JSON syntax, dates of Day One and Markdown) before a row
  // is handed out. Throws std::runtime_error "Cannot read "<path>": <reason>".
  static JournalSourcePtr read(const std::string& path);
  // The same for bytes already in memory; `name` stands in for the path.
  static JournalSourcePtr fromBytes(std::string data, const std::string& name);

  JournalFormat format() const { return _format; }
  // Rows it holds (for CSV the data rows, the header not counted).
  std::size_t size() const;
  // Not even a header: an empty CSV file.
  bool empty() const;
  // What was left out, one line each ("12 photos were not imported").
  const std::vector<std::string>& notices() const { return _notices; }
  // The uuids several rows carry, with their lines (CSV) or positions: the
  // import keeps the last of each.
  std::vector<SharedUuid> sharedUuids() const;
  // How sharedUuids() names the rows and their places: "rows", " on lines ".
  std::pair<const char*, const char*> sharedWording() const;

  // Every row in order, with the columns the store reads from it: CSV rows
  // with the import columns, every other form with the twelve fields of a
  // note. An exception from onRow ends the pass and passes on.
  void forEachRow(const RowHandler& onRow) const;

  // "Row 3: <why> (line 5)", "Note 3: <why>", "Entry 3: <why>", "<file>: <why>".
  std::string describe(const RowPlace& place, const std::string& why) const;

 private:
  JournalFormat _format = JournalFormat::Csv;
  CsvRowsPtr _csv;
  std::vector<Dict> _rows;
  std::vector<std::string> _files;
  std::vector<std::string> _notices;
};

}  // namespace penwick
