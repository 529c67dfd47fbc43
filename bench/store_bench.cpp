// SPDX-License-Identifier: GPL-3.0-or-later
// Store figures with a journal of 100,000 notes of about 500 characters:
// opening and filling every list, peak memory, and one text save.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <filesystem>
#include <fstream>
#include <random>

#include "bench_journal.h"
#include "provider/notes_provider.h"

using namespace penwick;
namespace fs = std::filesystem;

namespace {

constexpr int kNotes = 100000;

// Reads the kernel's high-water mark: "VmHWM:   20480 kB" gives 20480, as stol skips the blanks
// and stops at the unit. The mark covers the whole process so far, including earlier benchmarks; 0
// means the line was not found.
long peakRssKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

// Built on the first call and shared by both benchmarks, which call it before their loops to keep
// the building out of the timing.
const fs::path& journal() {
  static fs::path root = bench::makeJournal(kNotes, 500, 7);
  return root;
}

void BM_OpenAndFillLists(benchmark::State& state) {
  journal();
  size_t total = 0;
  for (auto _ : state) {
    // Constructed inside the loop, so each pass times a fresh opening, and the closing too.
    NotesProvider store(NotesProvider::immediate());
    const auto counts = store.counts();
    total = store.rows().size();
    for (std::size_t n : counts.emotions) total += n;
    benchmark::DoNotOptimize(total);
  }
  state.counters["notes"] = static_cast<double>(total);
  state.counters["peak_rss_MiB"] = peakRssKiB() / 1024.0;
}

void BM_TextSave(benchmark::State& state) {
  journal();
  NotesProvider store(NotesProvider::immediate());
  // A copy of the middle note, edited and saved again on every pass.
  Note note = *store.find(store.rows()[kNotes / 2].uuid);
  int i = 0;
  for (auto _ : state) {
    // The counter makes each text differ from the one before, so no pass saves unchanged text.
    note.text = "edited " + std::to_string(++i);
    store.updateNote(note);
    // The window reads the rows and counts after every notification.
    benchmark::DoNotOptimize(store.rows().size() + store.counts().emotions[1]);
  }
  state.counters["peak_rss_MiB"] = peakRssKiB() / 1024.0;
}

}  // namespace

BENCHMARK(BM_OpenAndFillLists)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3)->ReportAggregatesOnly();
BENCHMARK(BM_TextSave)->Unit(benchmark::kMicrosecond)->Repetitions(3)->ReportAggregatesOnly();

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // Each store is local to its benchmark and closed by now.
  fs::remove_all(journal());
  return 0;
}
