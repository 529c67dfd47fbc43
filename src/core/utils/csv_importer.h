#pragma once
// Reads a CSV file into row dictionaries and hands the rows, one at a time, to
// the store while counting how far the import has come.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "models/value.h"

namespace penwick {

// Every record of a file as a dictionary from column name to field, in file
// order. rows[0] is the header's own dictionary (each name maps to itself);
// lines[i] is the line on which record i starts.
struct CsvTable {
  std::vector<Dict> rows;
  std::vector<std::size_t> lines;
};
using CsvTablePtr = std::shared_ptr<const CsvTable>;

// Builds the table from the file's bytes. The columns an import reads
// (importColumns) keep the text written in the file, even when it looks like a
// number; other columns follow the reader's number rule. Throws
// std::runtime_error for text that is not UTF-8 or a record shorter than the
// header, naming the line.
CsvTable parseCsvTable(std::string_view data);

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

  // "uuid", "date", "text", "modifiedDate": the columns an import stores.
  static const std::vector<std::string>& importColumns();

  // Reads and parses the file on a worker thread, then, on the Qt main thread,
  // sets the counters and calls onDone with the table, or onError with a plain
  // explanation (counters unchanged). Needs a running QCoreApplication. A read
  // started later supersedes one still running: the older result is dropped,
  // and nothing is delivered once the importer is gone.
  void readCsv(const std::string& path, std::function<void(CsvTablePtr)> onDone,
               std::function<void(const std::string& error)> onError);
  // The same, waiting for the result. Throws std::runtime_error.
  CsvTablePtr readCsvSync(const std::string& path);

  // Hands one row to onImportRow and returns the new progress. When the
  // callback throws, the error passes on and the counters stay as they were.
  double importRowDict(const Dict& row, const std::vector<std::string>& columns);
  // importRowDict for data row `index` of `table` with importColumns(); a
  // failure is rethrown as an error naming the row and its line.
  double importRow(const CsvTable& table, std::size_t index);

  // Starts counting an import of the table read last from zero.
  void restart();

  double progress() const { return _progress; }
  std::int64_t importedRows() const { return _importedRows; }
  std::int64_t totalRows() const { return _totalRows; }
  std::int64_t newRows() const { return _newRows; }
  std::int64_t replacedRows() const { return _replacedRows; }

  // "3 entries ready to import", for the data rows of `table`.
  static std::string readySummary(const CsvTable& table);
  // "Imported 3 notes (2 new, 1 replaced)"
  std::string importSummary() const;

 private:
  void accept(const CsvTable& table);

  RowCallback _onImportRow;
  IsStored _isStored;
  double _progress = 0;
  std::int64_t _newRows = 0;
  std::int64_t _replacedRows = 0;
  std::int64_t _importedRows = 0;
  std::int64_t _totalRows = 0;
  // Shared with reads in flight: the latest read's number, and whether the
  // importer still exists.
  struct ReadState {
    std::uint64_t latest = 0;
    bool alive = true;
  };
  std::shared_ptr<ReadState> _reads = std::make_shared<ReadState>();
};

// The largest CSV file an import reads: its table is held in memory whole.
inline constexpr std::size_t kMaxCsvFileBytes = std::size_t{256} << 20;

// Reads a whole regular file of at most kMaxCsvFileBytes; anything else (a
// folder, a pipe, a device, a larger file) fails at once with the reason.
std::string readCsvFile(const std::string& path);

}  // namespace penwick
