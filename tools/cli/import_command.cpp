// penwick-cli import FILE: stores every row of a CSV export in the user's
// journal through the same reader, importer and store as the import page.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <string>

#include "commands.h"
#include "provider/notes_provider.h"
#include "utils/csv_importer.h"

using namespace penwick;

namespace {

// Rewrites one line on a terminal; elsewhere only the final count is written.
class ProgressLine {
 public:
  explicit ProgressLine(std::int64_t total) : _total(total), _live(::isatty(STDERR_FILENO)) {}

  void update(std::int64_t done) {
    if (!_live) return;
    auto now = std::chrono::steady_clock::now();
    if (now - _last < std::chrono::milliseconds(100)) return;
    _last = now;
    print(done, "\r");
  }
  void finish(std::int64_t done) { print(done, "\n"); }

 private:
  void print(std::int64_t done, const char* end) {
    std::fprintf(stderr, "%s%lld of %lld rows stored%s", _live ? "\r" : "", static_cast<long long>(done),
                 static_cast<long long>(_total), end);
    std::fflush(stderr);
  }

  std::int64_t _total;
  bool _live;
  std::chrono::steady_clock::time_point _last{};
};

}  // namespace

namespace penwick::cli {

int importCommand(Args args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: penwick-cli import FILE\n");
    return 2;
  }
  const std::string path = args[0];

  NotesProvider store(NotesProvider::immediate());
  if (!store.isOpen()) return 1;  // the store has said why on standard error

  CSVImporter importer(
      [&store](const Dict& row, const std::vector<std::string>& columns) { store.upsertFromDict(row, columns); },
      [&store](const std::string& uuid) { return store.find(uuid) != nullptr; });
  CsvTablePtr table;
  try {
    table = importer.readCsvSync(path);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }

  ProgressLine progress(importer.totalRows());
  for (std::size_t i = 1; i < table->rows.size(); ++i) {
    try {
      importer.importRow(*table, i);
    } catch (const std::exception& e) {
      progress.finish(importer.importedRows());
      std::fprintf(stderr, "%s\n", e.what());
      return 1;
    }
    progress.update(importer.importedRows());
  }
  progress.finish(importer.importedRows());
  std::printf("%s\n", importer.importSummary().c_str());
  return 0;
}

}  // namespace penwick::cli
