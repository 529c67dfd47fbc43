// SPDX-License-Identifier: GPL-3.0-or-later
// Taking a journal out: export of 10,000 notes of about 600 characters as CSV
// and as JSON (copy of the live notes, writing, sync and rename), reading the
// JSON back, and a backup of the same journal's database.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "base/file_reading.h"
#include "bench_journal.h"
#include "journal_files/journal_export.h"
#include "provider/journal_backup.h"
#include "provider/notes_provider.h"

using namespace penwick;
namespace fs = std::filesystem;

namespace {

constexpr int kNotes = 10000;

struct Journal {
  fs::path dir = bench::makeJournal(kNotes, 600, 18);
  NotesProvider store{NotesProvider::immediate()};
  ~Journal() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

Journal& journal() {
  static Journal j;
  return j;
}

void exportAs(benchmark::State& state, ExportFormat format, const char* name) {
  Journal& j = journal();
  const fs::path target = j.dir / name;
  // As penwick-cli export does: a note at a time from the journal, oldest first.
  for (auto _ : state)
    exportNotes([&j](const auto& total, const auto& each) { j.store.forEachNote(total, each); }, target, format);
  state.counters["MB"] = static_cast<double>(fs::file_size(target)) / 1e6;
  state.SetItemsProcessed(state.iterations() * kNotes);
}

void BM_ExportCsv(benchmark::State& state) { exportAs(state, ExportFormat::Csv, "journal.csv"); }
void BM_ExportJson(benchmark::State& state) { exportAs(state, ExportFormat::Json, "journal.json"); }

void BM_ReadJsonExport(benchmark::State& state) {
  Journal& j = journal();
  const fs::path file = j.dir / "read.json";
  exportNotes([&j](const auto& total, const auto& each) { j.store.forEachNote(total, each); }, file,
              ExportFormat::Json);
  const std::string text = readFile(file);
  for (auto _ : state) benchmark::DoNotOptimize(parseJsonExport(text));
  state.SetItemsProcessed(state.iterations() * kNotes);
}

void BM_Backup(benchmark::State& state) {
  Journal& j = journal();
  const fs::path target = j.dir / "backup.sqlite";
  for (auto _ : state) backupDatabase(j.store.databasePath(), target);
  state.counters["MB"] = static_cast<double>(fs::file_size(target)) / 1e6;
}

}  // namespace

BENCHMARK(BM_ExportCsv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadJsonExport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Backup)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
