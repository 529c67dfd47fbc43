// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A CSV file checked whole, then handed out one row at a time: an import holds
// the file's bytes and a single row, never every row at once.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "models/value.h"

namespace penwick {

class CsvRows {
 public:
  // One data row as a dictionary from column name to field, and the 1-based
  // line it starts on. The dictionary is reused for the next row.
  using RowHandler = std::function<void(const Dict& row, std::size_t line)>;

  // Checks every record: valid UTF-8, every quote closed, none shorter than
  // the header. Throws std::runtime_error naming the line. Keeps the bytes and
  // the count, no record.
  explicit CsvRows(std::string data);

  // Data rows, the header not counted.
  std::size_t size() const { return _size; }
  // Not even a header: the file was empty.
  bool empty() const { return !_hasHeader; }

  // Hands every data row to onRow in file order. The columns an import reads
  // (CSVImporter::importColumns) keep the text written in the file, even when
  // it looks like a number; other columns follow the reader's number rule; a
  // name repeated in the header takes its last column. The bytes are read
  // again by the same rules as the check, so no error of the file can turn up
  // here; an exception from onRow ends the pass and passes on.
  void forEachRow(const RowHandler& onRow) const;

 private:
  std::string _data;
  std::size_t _size = 0;
  bool _hasHeader = false;
};
using CsvRowsPtr = std::shared_ptr<const CsvRows>;

}  // namespace penwick
