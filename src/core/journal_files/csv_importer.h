// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reads and checks a journal file (CSV, or any form JournalSource tells by its
// content), then hands its rows, one at a time, to the store while counting
// how far the import has come.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "journal_files/journal_source.h"
#include "models/import_batch.h"
#include "models/value.h"

namespace penwick {

class CSVImporter {
 public:
  using RowCallback = std::function<void(const Dict& row, const std::vector<std::string>& columns)>;

  // Whether a note with this uuid is stored already: tells new rows from
  // replacing ones in the counts.
  using IsStored = std::function<bool(const std::string& uuid)>;

  explicit CSVImporter(RowCallback onImportRow, IsStored isStored = nullptr);
  // From now on importRows hands rows to `store` as notes, a batch at a time
  // (at most kBatchRows, or about kBatchMs of work), instead of one by one to
  // onImportRow. While `alone` (asked at every row) says nobody else writes to
  // the journal, batches grow to kAloneBatchRows or about kAloneBatchMs: fewer,
  // larger transactions, which the search index takes in far less work.
  void storeInBatches(StoreBatch store, std::function<bool()> alone = nullptr);
  static constexpr std::size_t kBatchRows = 500;
  static constexpr int kBatchMs = 50;
  static constexpr std::size_t kAloneBatchRows = 2000;
  static constexpr int kAloneBatchMs = 1000;
  ~CSVImporter();
  CSVImporter(const CSVImporter&) = delete;
  CSVImporter& operator=(const CSVImporter&) = delete;

  // "uuid", "date", "text", "modifiedDate" and, where the file has it, "title":
  // the columns an import stores.
  static const std::vector<std::string>& importColumns();

  // Reads and checks the file (JournalSource) on a worker thread, then, on the
  // Qt main thread, sets the counters and calls onDone with its rows, or onError
  // with a plain explanation (counters unchanged). Needs a running
  // QCoreApplication. A read started later supersedes one still running: the
  // older result is dropped, and nothing is delivered once the importer is gone.
  void readCsv(const std::string& path, std::function<void(JournalSourcePtr)> onDone,
               std::function<void(const std::string& error)> onError);
  // The same, waiting for the result. Throws std::runtime_error.
  JournalSourcePtr readCsvSync(const std::string& path);

  // Hands one row to onImportRow and returns the new progress. When the
  // callback throws, the error passes on and the counters stay as they were.
  double importRowDict(const Dict& row, const std::vector<std::string>& columns);
  // importRowDict for every row of `rows` in order with the columns the source
  // gives it, calling afterRow with the progress once each row is stored. A
  // failing row ends the import with an error naming the row (and its line);
  // the rows before it stay stored.
  // When storing in batches, a failing batch stores every row before the
  // failing one (ImportBatchError).
  void importRows(const JournalSource& rows, const std::function<void(double progress)>& afterRow = nullptr);

  // Starts counting an import of the file read last from zero.
  void restart();

  double progress() const { return _progress; }
  std::int64_t importedRows() const { return _importedRows; }
  std::int64_t totalRows() const { return _totalRows; }
  std::int64_t newRows() const { return _newRows; }
  std::int64_t replacedRows() const { return _replacedRows; }

  // "3 entries ready to import", for the data rows of `rows`, with the form
  // when it is not CSV ("… (Day One export)") and what will be left out.
  static std::string readySummary(const JournalSource& rows);
  // "Imported 3 notes (2 new, 1 replaced)", and the uuids rows of the file shared.
  std::string importSummary() const;

 private:
  void accept(const JournalSource& rows);

  void importBatches(const JournalSource& rows, const std::function<void(double progress)>& afterRow);

  RowCallback _onImportRow;
  StoreBatch _storeBatch;
  std::function<bool()> _alone;
  IsStored _isStored;
  double _progress = 0;
  std::int64_t _newRows = 0;
  std::int64_t _replacedRows = 0;
  std::int64_t _importedRows = 0;
  std::int64_t _totalRows = 0;
  std::vector<SharedUuid> _shared;  // of the file read last
  std::pair<const char*, const char*> _sharedWording{"rows", " on lines "};
  // Shared with reads in flight: the latest read's number, and whether the
  // importer still exists.
  struct ReadState {
    std::uint64_t latest = 0;
    bool alive = true;
  };
  std::shared_ptr<ReadState> _reads = std::make_shared<ReadState>();
};

// The largest file an import reads (CSV or JSON); a CSV file is read a piece at a time.
inline constexpr std::size_t kMaxImportFileBytes = std::size_t{256} << 20;

// Thrown when a CSV file cannot be opened or read: what() names the file and the reason.
class CsvFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A regular file of at most kMaxImportFileBytes, open for reading; anything else
// (a folder, a pipe, a device, a larger file) fails at once with the reason.
// Throws CsvFileError.
class CsvFile {
 public:
  explicit CsvFile(const std::string& path);
  ~CsvFile();
  CsvFile(const CsvFile&) = delete;
  CsvFile& operator=(const CsvFile&) = delete;

  // Up to `size` bytes into `into`; 0 at the end. A file that grows while it
  // is read is held to the same limit.
  std::size_t read(char* into, std::size_t size);
  // Device, inode, size and time of last change as opened: a file read again
  // later has changed when these differ.
  std::string version() const;
  const std::string& path() const { return _path; }
  std::uint64_t size() const { return _size; }
  CsvFileError error(const std::string& why) const;

 private:
  std::string _path;
  int _fd = -1;
  std::uint64_t _size = 0;
  std::uint64_t _read = 0;
  std::string _version;
};

// Reads a whole regular file of at most kMaxImportFileBytes, refused as
// CsvFile refuses: "Cannot read "<path>": it is a pipe, not a file". Throws CsvFileError.
std::string readImportFile(const std::string& path);

// "2 rows share the uuid a1 on lines 4 and 9; the later one was kept", for
// each uuid (the first three, then how many more); `rows` names what shares
// ("rows", "notes") and `at` what the numbers are (" on lines ", " as notes ").
std::string describeSharedUuids(const std::vector<SharedUuid>& shared, const char* rows, const char* at);

}  // namespace penwick
