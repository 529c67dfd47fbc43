// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reads and checks a CSV file, then hands its rows, one at a time, to the store
// while counting how far the import has come.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "journal_files/csv_rows.h"
#include "models/value.h"

namespace penwick {

class CSVImporter {
 public:
  using RowCallback = std::function<void(const Dict& row, const std::vector<std::string>& columns)>;

  // Whether a note with this uuid is stored already: tells new rows from
  // replacing ones in the counts.
  using IsStored = std::function<bool(const std::string& uuid)>;

  explicit CSVImporter(RowCallback onImportRow, IsStored isStored = nullptr);
  ~CSVImporter();
  CSVImporter(const CSVImporter&) = delete;
  CSVImporter& operator=(const CSVImporter&) = delete;

  // "uuid", "date", "text", "modifiedDate" and, where the file has it, "title":
  // the columns an import stores.
  static const std::vector<std::string>& importColumns();

  // Reads and checks the file (CsvRows) on a worker thread, then, on the Qt main
  // thread, sets the counters and calls onDone with its rows, or onError with a plain
  // explanation (counters unchanged). Needs a running QCoreApplication. A read
  // started later supersedes one still running: the older result is dropped,
  // and nothing is delivered once the importer is gone.
  void readCsv(const std::string& path, std::function<void(CsvRowsPtr)> onDone,
               std::function<void(const std::string& error)> onError);
  // The same, waiting for the result. Throws std::runtime_error.
  CsvRowsPtr readCsvSync(const std::string& path);

  // Hands one row to onImportRow and returns the new progress. When the
  // callback throws, the error passes on and the counters stay as they were.
  double importRowDict(const Dict& row, const std::vector<std::string>& columns);
  // importRowDict for every row of `rows` in order with importColumns(),
  // calling afterRow with the progress once each row is stored. A failing row
  // ends the import with an error naming the row and its line; the rows before
  // it stay stored.
  void importRows(const CsvRows& rows, const std::function<void(double progress)>& afterRow = nullptr);

  // Starts counting an import of the file read last from zero.
  void restart();

  double progress() const { return _progress; }
  std::int64_t importedRows() const { return _importedRows; }
  std::int64_t totalRows() const { return _totalRows; }
  std::int64_t newRows() const { return _newRows; }
  std::int64_t replacedRows() const { return _replacedRows; }

  // "3 entries ready to import", for the data rows of `rows`.
  static std::string readySummary(const CsvRows& rows);
  // "Imported 3 notes (2 new, 1 replaced)", and the uuids rows of the file shared.
  std::string importSummary() const;

 private:
  void accept(const CsvRows& rows);

  RowCallback _onImportRow;
  IsStored _isStored;
  double _progress = 0;
  std::int64_t _newRows = 0;
  std::int64_t _replacedRows = 0;
  std::int64_t _importedRows = 0;
  std::int64_t _totalRows = 0;
  std::vector<SharedUuid> _shared;  // of the file read last
  // Shared with reads in flight: the latest read's number, and whether the
  // importer still exists.
  struct ReadState {
    std::uint64_t latest = 0;
    bool alive = true;
  };
  std::shared_ptr<ReadState> _reads = std::make_shared<ReadState>();
};

// The largest file an import reads (CSV or JSON): its bytes are held in memory whole.
inline constexpr std::size_t kMaxImportFileBytes = std::size_t{256} << 20;

// Reads a whole regular file of at most kMaxImportFileBytes; anything else (a
// folder, a pipe, a device, a larger file) fails at once with the reason:
// "Cannot read "<path>": it is a pipe, not a file".
std::string readImportFile(const std::string& path);

// "2 rows share the uuid a1 on lines 4 and 9; the later one was kept", for
// each uuid (the first three, then how many more); `rows` names what shares
// ("rows", "notes") and `at` what the numbers are (" on lines ", " as notes ").
std::string describeSharedUuids(const std::vector<SharedUuid>& shared, const char* rows, const char* at);

}  // namespace penwick
