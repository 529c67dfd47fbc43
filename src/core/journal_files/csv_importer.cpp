// SPDX-License-Identifier: GPL-3.0-or-later
#include "journal_files/csv_importer.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <unordered_set>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "models/note_j.h"


namespace penwick {

namespace {
// Opens a file for import, and stores journal rows as notes while counting them. CsvFile refuses
// what is not a regular file or is too large, then reads in pieces. JournalSource turns a path
// into rows, either at once or on a pool thread whose result returns to the main thread, and
// accept then sets the totals. importRows comes after that, since progress is a share of those
// totals; it goes row by row, or in batches once storeInBatches has given it a store.
std::string sizeInWords(std::uint64_t bytes) {
  // Rounded up to whole units of 1048576 bytes, so 1048577 bytes read as "2 MB" and a file just
  // over a limit does not seem to fit it.
  return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MB";
}
}  // namespace

CsvFileError CsvFile::error(const std::string& why) const {
  return CsvFileError("Cannot read \"" + _path + "\": " + why);
}

CsvFile::CsvFile(const std::string& path) : _path(path) {
  auto kind = [](mode_t mode) -> std::string {
    if (S_ISDIR(mode)) return "it is a folder, not a file";
    if (S_ISFIFO(mode)) return "it is a pipe, not a file";
    if (S_ISSOCK(mode)) return "it is a socket, not a file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a file";
    return {};
  };
  // Looked at before opening: opening a pipe would wait for a writer.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) throw error(std::strerror(errno));
  if (!S_ISREG(st.st_mode)) throw error(kind(st.st_mode));
  _fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (_fd < 0) throw error(std::strerror(errno));
  // The destructor does not run when a constructor throws, so the descriptor has to be closed
  // here.
  try {
    // Checked again on what was opened: the name may point elsewhere by now.
    if (::fstat(_fd, &st) != 0) throw error(std::strerror(errno));
    if (!S_ISREG(st.st_mode)) throw error(kind(st.st_mode));
    const auto limit = static_cast<std::uint64_t>(kMaxImportFileBytes);
    _size = static_cast<std::uint64_t>(st.st_size);
    if (_size > limit)
      throw error("it is " + sizeInWords(_size) + "; files up to " + sizeInWords(limit) + " can be imported");
  } catch (...) {
    ::close(_fd);
    throw;
  }
  // Taken from the opened file, not from the name: device, inode, size and both times. The change
  // time is in it because the modification time can be set back by hand.
  _version = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
             std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + ":" +
             std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec);
}

CsvFile::~CsvFile() { ::close(_fd); }

std::string CsvFile::version() const { return _version; }

// Gives one piece, perhaps shorter than `size`; 0 means the end. The running total is checked too,
// because the file may have grown since its size was looked at.
std::size_t CsvFile::read(char* into, std::size_t size) {
  while (true) {
    const ssize_t n = ::read(_fd, into, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw error(std::strerror(errno));
    _read += static_cast<std::uint64_t>(n);
    const auto limit = static_cast<std::uint64_t>(kMaxImportFileBytes);
    if (_read > limit) throw error("it is larger than " + sizeInWords(limit) + ", the most that can be imported");
    return static_cast<std::size_t>(n);
  }
}

std::string readImportFile(const std::string& path) {
  CsvFile file(path);
  std::string data;
  data.reserve(static_cast<std::size_t>(file.size()));
  char buffer[1 << 16];
  while (std::size_t n = file.read(buffer, sizeof buffer)) data.append(buffer, n);
  return data;
}

CSVImporter::CSVImporter(RowCallback onImportRow, IsStored isStored)
    : _onImportRow(std::move(onImportRow)), _isStored(std::move(isStored)) {}

// A queued result holds `_reads` itself, so it can see this flag after the importer is gone and
// leave `this` alone.
CSVImporter::~CSVImporter() { _reads->alive = false; }

const std::vector<std::string>& CSVImporter::importColumns() {
  // A title is read where the file has one.
  static const std::vector<std::string> columns{"uuid", "date", "text", "modifiedDate", "title"};
  return columns;
}

void CSVImporter::accept(const JournalSource& rows) {
  if (rows.empty()) return;  // an empty file leaves the counters alone
  _importedRows = _newRows = _replacedRows = 0;
  _totalRows = static_cast<std::int64_t>(rows.size());
  _shared = rows.sharedUuids();
  _sharedWording = rows.sharedWording();
}

namespace {
JournalSourcePtr readRows(const std::string& path) { return JournalSource::read(path); }
}  // namespace

JournalSourcePtr CSVImporter::readCsvSync(const std::string& path) {
  JournalSourcePtr rows = readRows(path);
  accept(*rows);
  return rows;
}

void CSVImporter::readCsv(const std::string& path, std::function<void(JournalSourcePtr)> onDone,
                          std::function<void(const std::string&)> onError) {
  auto reads = _reads;
  // The newest read wins: if read 1 ends after read 2 was begun, its id no longer equals `latest`
  // and neither of its callbacks is called.
  const std::uint64_t id = ++reads->latest;
  auto done = std::make_shared<std::function<void(JournalSourcePtr)>>(std::move(onDone));
  auto failed = std::make_shared<std::function<void(const std::string&)>>(std::move(onError));
  // The file is read and checked away from the event loop; only the result
  // comes back to the main thread, which alone touches the importer. The
  // global pool is waited for when the application ends, so a read still
  // running then never outlives what it uses.
  QThreadPool::globalInstance()->start([this, path, reads, id, done, failed] {
    JournalSourcePtr rows;
    std::string error;
    try {
      rows = readRows(path);
    } catch (const std::exception& e) {
      error = e.what();
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(
        app,
        [this, reads, id, done, failed, rows, error] {
          // Tested here and not on the pool thread, because the importer may go, or a newer read
          // begin, while the result waits in the queue.
          if (!reads->alive || reads->latest != id) return;
          if (rows) {
            accept(*rows);
            if (*done) (*done)(rows);
          } else if (*failed) {
            (*failed)(error);
          }
        },
        Qt::QueuedConnection);
  });
}

// The total and the shared uuids stay, so the rows read last can be imported again without reading
// the file anew.
void CSVImporter::restart() {
  _importedRows = _newRows = _replacedRows = 0;
  _progress = 0;
}

namespace {
std::string counted(std::int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}
}  // namespace

std::string CSVImporter::readySummary(const JournalSource& rows) {
  std::string text = counted(static_cast<std::int64_t>(rows.size()), "entry", "entries") + " ready to import";
  if (rows.format() != JournalFormat::Csv) text += std::string(" (") + formatName(rows.format()) + ")";
  for (const std::string& notice : rows.notices()) text += "\n" + notice;
  return text;
}

std::string CSVImporter::importSummary() const {
  return "Imported " + counted(_importedRows, "note", "notes") + " (" + std::to_string(_newRows) + " new, " +
         std::to_string(_replacedRows) + " replaced)" + describeSharedUuids(_shared, _sharedWording.first, _sharedWording.second);
}

// Each part begins with "; " so that it can follow a sentence; no shared uuids give an empty text.
// At most three are named: with five, the last part says that 2 more uuids are shared.
std::string describeSharedUuids(const std::vector<SharedUuid>& shared, const char* rows, const char* at) {
  constexpr std::size_t kNamed = 3;
  std::string out;
  for (std::size_t i = 0; i < shared.size() && i < kNamed; ++i) {
    const auto& lines = shared[i].lines;
    out += "; " + std::to_string(lines.size()) + " " + rows + " share the uuid " + shared[i].uuid + at;
    for (std::size_t k = 0; k < lines.size(); ++k)
      out += (k == 0 ? "" : k + 1 == lines.size() ? " and " : ", ") + std::to_string(lines[k]);
    out += lines.size() == 2 ? "; the later one was kept" : "; the last one was kept";
  }
  // `rows` must be a plural that is one letter longer than its singular: "rows" loses its last
  // letter to give "row".
  if (shared.size() > kNamed)
    out += "; " + std::to_string(shared.size() - kNamed) + " more uuids are shared, the last " +
           std::string(rows).substr(0, std::string(rows).size() - 1) + " kept each time";
  return out;
}

double CSVImporter::importRowDict(const Dict& row, const std::vector<std::string>& columns) {
  bool replaces = false;
  // Asked before the callback, since afterwards a row just stored would look like one that was
  // there already. A row without a text uuid counts as new.
  if (_isStored) {
    const Value* uuid = find(row, "uuid");
    const auto* text = uuid ? std::get_if<std::string>(uuid) : nullptr;
    replaces = text && _isStored(*text);
  }
  if (_onImportRow) _onImportRow(row, columns);
  // Reached only when the callback returned, so a row that throws is not counted. The first of 4
  // rows gives a progress of 0.25.
  ++(replaces ? _replacedRows : _newRows);
  ++_importedRows;
  _progress = static_cast<double>(_importedRows) / static_cast<double>(_totalRows);
  return _progress;
}

// Once a store is set, importRows takes the batch path and `_onImportRow` is no longer called.
void CSVImporter::storeInBatches(StoreBatch store, std::function<bool()> alone) {
  _storeBatch = std::move(store);
  _alone = std::move(alone);
}

// Rows gather in `batch` until it is full by count or by time, then flush stores them together.
// `sources` runs in step with `batch`, entry for entry, which is how a store error finds the place
// of its row.
void CSVImporter::importBatches(const JournalSource& rows, const std::function<void(double)>& afterRow) {
  using Clock = std::chrono::steady_clock;
  std::vector<Note> batch;
  struct Source {
    RowPlace place;
    bool replaces;
  };
  std::vector<Source> sources;
  std::unordered_set<std::string> inBatch;
  Clock::time_point started = Clock::now();
  double storeMsPerRow = 0;  // as the last batch took
  auto rowError = [&rows](const RowPlace& place, const char* why) {
    return std::runtime_error(rows.describe(place, why));
  };
  auto counted = [&](std::size_t stored) {
    for (std::size_t i = 0; i < stored; ++i) ++(sources[i].replaces ? _replacedRows : _newRows);
    _importedRows += static_cast<std::int64_t>(stored);
    _progress = static_cast<double>(_importedRows) / static_cast<double>(_totalRows);
  };
  auto flush = [&] {
    if (batch.empty()) return;
    const Clock::time_point storing = Clock::now();
    try {
      _storeBatch(batch);
    } catch (const ImportBatchError& e) {
      // The index is taken as the number of rows stored before the failing one: 2 counts rows 0
      // and 1 and names row 2 in the message.
      counted(e.index());
      const Source& failed = sources[std::min(e.index(), sources.size() - 1)];
      throw rowError(failed.place, e.what());
    }
    counted(batch.size());
    storeMsPerRow = std::chrono::duration<double, std::milli>(Clock::now() - storing).count() /
                    static_cast<double>(batch.size());
    batch.clear();
    sources.clear();
    inBatch.clear();
    if (afterRow) afterRow(_progress);
    // Restarted after `afterRow`, so the time spent there is not charged to the next batch.
    started = Clock::now();
  };
  rows.forEachRow([&](const Dict& row, const std::vector<std::string>& columns, const RowPlace& place) {
    Note note;
    try {
      note = NoteJ::fromListRow(row, columns);
    } catch (const std::exception& e) {
      flush();  // the rows before it are stored
      throw rowError(place, e.what());
    }
    // Counted as replacing when stored before, or earlier in this batch.
    const bool replaces = (_isStored && _isStored(note.uuid)) || inBatch.contains(note.uuid);
    // The uuid is noted before the note is moved away below, after which its text can no longer be
    // relied on.
    inBatch.insert(note.uuid);
    sources.push_back({place, replaces});
    batch.push_back(std::move(note));
    // Full when it holds enough rows, or reading them and storing them would take about kBatchMs.
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count() +
                      storeMsPerRow * static_cast<double>(batch.size());
    // After 40 ms of reading 200 rows, with 0.5 ms a row to store, the estimate is 40 + 100 = 140
    // ms. `_alone` is asked at each row, so the limits can change within a batch.
    const bool alone = _alone && _alone();
    if (batch.size() >= (alone ? kAloneBatchRows : kBatchRows) || ms >= (alone ? kAloneBatchMs : kBatchMs)) flush();
  });
  flush();
}

void CSVImporter::importRows(const JournalSource& rows, const std::function<void(double)>& afterRow) {
  if (_storeBatch) {
    importBatches(rows, afterRow);
    return;
  }
  rows.forEachRow([&](const Dict& row, const std::vector<std::string>& columns, const RowPlace& place) {
    double progress = 0;
    try {
      progress = importRowDict(row, columns);
    } catch (const std::exception& e) {
      throw std::runtime_error(rows.describe(place, e.what()));
    }
    // Outside the try, so an error from `afterRow` is not blamed on the row.
    if (afterRow) afterRow(progress);
  });
}

}  // namespace penwick
