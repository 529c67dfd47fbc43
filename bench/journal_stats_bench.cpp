// SPDX-License-Identifier: GPL-3.0-or-later
// The dashboard's and the calendar's reads with a journal of 100,000 notes of
// about 500 characters: the writer's numbers, "On this day", a month's marks
// and the tag counts; and the one-time upgrade that adds tags and word counts
// to a journal written before them.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <filesystem>

#include "base/clock_and_ids.h"
#include "base/paths.h"
#include "bench_journal.h"
#include "provider/notes_provider.h"

using namespace penwick;
namespace fs = std::filesystem;

namespace {

constexpr int kNotes = 100000;

// Written as a journal of schema 1 would be: no tags or word counts yet.
const fs::path& journal() {
  static fs::path root = [] {
    fs::path dir = bench::makeJournal(kNotes, 500, 26);
    sqlite3* db = nullptr;
    sqlite3_open((dataDir() / "default.sqlite").c_str(), &db);
    sqlite3_exec(db,
                 "DROP TRIGGER NoteFactsDelete; DROP TABLE NoteTag; DROP TABLE NoteWords;"
                 " UPDATE Note SET text = text || ' #walk' WHERE rowid % 10 = 0; PRAGMA user_version = 1;",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return dir;
  }();
  return root;
}

NotesProvider& store() {
  static NotesProvider* s = new NotesProvider(NotesProvider::immediate());
  return *s;
}

void BM_UpgradeAddsTagsAndWordCounts(benchmark::State& state) {
  journal();
  for (auto _ : state) benchmark::DoNotOptimize(store().isOpen());
  state.counters["notes"] = kNotes;
}

void BM_WritingStats(benchmark::State& state) {
  const LocalDay today = localDay(currentDateTime());
  for (auto _ : state) benchmark::DoNotOptimize(store().writingStats(today));
}

void BM_OnThisDay(benchmark::State& state) {
  const LocalDay today = localDay(currentDateTime());
  for (auto _ : state) benchmark::DoNotOptimize(store().onThisDay(today));
}

void BM_MonthMarks(benchmark::State& state) {
  // The bench journal's notes start in September 2020, a minute apart.
  for (auto _ : state) benchmark::DoNotOptimize(store().monthMarks(std::chrono::year{2020} / 10));
}

void BM_TagCounts(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(store().tagCounts());
}

}  // namespace

BENCHMARK(BM_UpgradeAddsTagsAndWordCounts)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_WritingStats)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly();
BENCHMARK(BM_OnThisDay)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly();
BENCHMARK(BM_MonthMarks)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly();
BENCHMARK(BM_TagCounts)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly();

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  fs::remove_all(journal());
  return 0;
}
