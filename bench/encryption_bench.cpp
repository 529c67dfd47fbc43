// SPDX-License-Identifier: GPL-3.0-or-later
// A journal with a passphrase against the same journal without, in one run:
// opening it (every note read), a search keystroke, a text save, an import of
// 10,000 rows, an export and a backup; the argument is 0 for the plain journal
// and 1 for the encrypted one (target: at most 1.3 times the plain one's time).
// And how long unlocking takes (about half a second, by design).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_journal.h"
#include "base/paths.h"
#include "journal_files/csv_importer.h"
#include "journal_files/journal_export.h"
#include "provider/journal_backup.h"
#include "provider/journal_passphrase.h"
#include "provider/note_search.h"
#include "provider/notes_provider.h"

using namespace penwick;
namespace fs = std::filesystem;

namespace {

constexpr int kNotes = 10000;
const char* kPassphrase = "a benchmark passphrase";

struct Journals {
  fs::path plain, locked, work;
};

// The plain journal and a copy of it with a passphrase (its key known).
const Journals& journals() {
  static Journals j = [] {
    Journals made;
    made.plain = bench::makeJournal(kNotes, 500, 29);
    made.locked = made.plain.string() + "-locked";
    fs::copy(made.plain, made.locked, fs::copy_options::recursive);
    setenv("XDG_DATA_HOME", made.locked.c_str(), 1);
    setPassphrase(dataDir() / "default.sqlite", SecretBytes::copyOf(kPassphrase));
    made.work = made.plain.string() + "-work";
    fs::create_directories(made.work);
    return made;
  }();
  return j;
}

// Points the store at the plain (0) or the encrypted (1) journal.
void use(const benchmark::State& state) {
  const Journals& j = journals();
  setenv("XDG_DATA_HOME", (state.range(0) ? j.locked : j.plain).c_str(), 1);
}

void BM_Open(benchmark::State& state) {
  use(state);
  std::size_t notes = 0;
  for (auto _ : state) {
    NotesProvider store(NotesProvider::immediate());
    notes = store.rows().size();
    benchmark::DoNotOptimize(notes);
  }
  state.counters["notes"] = static_cast<double>(notes);
}

void BM_SearchKeystroke(benchmark::State& state) {
  use(state);
  NotesProvider store(NotesProvider::immediate());
  const std::string word = "thought";
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(store.rows(NoteFilter{word.substr(0, 1 + i++ % word.size())}).size());
}

void BM_TextSave(benchmark::State& state) {
  use(state);
  NotesProvider store(NotesProvider::immediate());
  Note note = *store.find(store.rows()[kNotes / 2].uuid);
  int i = 0;
  for (auto _ : state) {
    note.text = "edited " + std::to_string(++i);
    store.updateNote(note);
  }
}

// 10,000 new rows into a copy of the journal, as penwick-cli import stores them.
void BM_Import(benchmark::State& state) {
  const Journals& j = journals();
  const fs::path csv = j.work / "import.csv";
  if (!fs::exists(csv)) {
    std::ofstream out(csv);
    out << "uuid,date,text,modifiedDate\n";
    for (int i = 0; i < kNotes; ++i)
      out << "imported-" << i << ",2024-03-01T10:00:00Z,\"a row of the import, number " << i << " of them, "
          << std::string(400, 'w') << "\",2024-03-02T10:00:00Z\n";
  }
  const fs::path from = state.range(0) ? j.locked : j.plain;
  const fs::path home = j.work / "import-home";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(home);
    fs::copy(from, home, fs::copy_options::recursive);
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    state.ResumeTiming();
    NotesProvider store(NotesProvider::immediate());
    store.setLockPolicy(SqliteDb::LockPolicy::kWaitAndYield);
    CSVImporter importer([&store](const Dict& row, const std::vector<std::string>& columns) {
      store.upsertFromDict(row, columns);
    });
    importer.importRows(*importer.readCsvSync(csv.string()), [](double) {});
  }
}

void BM_ExportCsv(benchmark::State& state) {
  use(state);
  const fs::path target = journals().work / "export.csv";
  for (auto _ : state) {
    NotesProvider store(NotesProvider::immediate());
    exportNotes([&store](const auto& total, const auto& each) { store.forEachNote(total, each); }, target,
                ExportFormat::Csv);
  }
}

void BM_Backup(benchmark::State& state) {
  use(state);
  const fs::path target = journals().work / "backup.sqlite";
  for (auto _ : state) backupDatabase(dataDir() / "default.sqlite", target);
}

void BM_Unlock(benchmark::State& state) {
  setenv("XDG_DATA_HOME", journals().locked.c_str(), 1);
  const SecretBytes passphrase = SecretBytes::copyOf(kPassphrase);
  for (auto _ : state) unlockJournal(dataDir() / "default.sqlite", passphrase);
}

}  // namespace

BENCHMARK(BM_Open)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(5);
BENCHMARK(BM_SearchKeystroke)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(BM_TextSave)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_Import)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_ExportCsv)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5);
BENCHMARK(BM_Backup)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5);
BENCHMARK(BM_Unlock)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  for (const fs::path& p : {journals().plain, journals().locked, journals().work}) fs::remove_all(p);
  forgetJournalKeys();
  return 0;
}
