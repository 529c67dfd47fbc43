// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A CSV file checked whole, then handed out one row at a time: an import holds
// a piece of the file and a single row, never the whole file or every row.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "journal_files/csv_reader.h"
#include "models/value.h"

namespace penwick {

// A uuid that more than one row (or JSON entry) carries, and the lines (or
// positions) of those in file order: an import keeps the last of them.
struct SharedUuid {
  std::string uuid;
  std::vector<std::size_t> lines;
};

class CsvRows {
 public:
  // One data row as a dictionary from column name to field, and the 1-based
  // line it starts on. The dictionary is reused for the next row.
  using RowHandler = std::function<void(const Dict& row, std::size_t line)>;

  // Checks every record: valid UTF-8, every quote closed and followed by the
  // field's end, none shorter than the header; notes uuids shared by several
  // rows. Throws std::runtime_error naming the line. Keeps the bytes, the
  // count and the shared uuids, no record.
  explicit CsvRows(std::string data);
  // The same for the file at `path`, read from disk a piece of about
  // `pieceBytes` at a time, now for the check and again for every pass; keeps
  // the count and what the file was like (CsvFile::version). Throws
  // CsvFileError when the file cannot be read.
  static CsvRows fromFile(const std::string& path, std::size_t pieceBytes = kPieceBytes);
  static constexpr std::size_t kPieceBytes = std::size_t{1} << 20;

  // Data rows, the header not counted.
  std::size_t size() const { return _size; }
  // Not even a header: the file was empty.
  bool empty() const { return !_hasHeader; }
  // The file's size when it was checked.
  std::uint64_t bytes() const { return _bytes; }

  // Found by the check, in the order of their first rows.
  const std::vector<SharedUuid>& sharedUuids() const { return _shared; }

  // Hands every data row to onRow in file order. The columns an import reads
  // (CSVImporter::importColumns) keep the text written in the file, even when
  // it looks like a number; other columns follow the reader's number rule; a
  // name repeated in the header takes its last column. The bytes are read
  // again by the same rules as the check, so no error of the file can turn up
  // here, unless a file changed since its check: that fails with CsvFileError
  // before any row. An exception from onRow ends the pass and passes on.
  void forEachRow(const RowHandler& onRow) const;

 private:
  CsvRows() = default;
  struct Column;
  static std::vector<Column> columnsOf(std::span<CsvField> header);
  using RecordHandler = std::function<void(std::span<CsvField> fields, std::size_t line)>;
  void forEachRecord(std::vector<Column>& columns, const RecordHandler& onRecord) const;
  void check();

  std::string _data;
  std::string _path;  // when read from a file
  std::size_t _pieceBytes = kPieceBytes;
  std::string _version;
  std::uint64_t _bytes = 0;
  std::size_t _size = 0;
  bool _hasHeader = false;
  std::vector<SharedUuid> _shared;
};
using CsvRowsPtr = std::shared_ptr<const CsvRows>;

}  // namespace penwick
