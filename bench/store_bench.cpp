// Store figures with a journal of 100,000 notes of about 500 characters:
// opening and filling every list, peak memory, and one text save.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <filesystem>
#include <fstream>
#include <random>

#include "provider/notes_provider.h"
#include "utils/helpers.h"

using namespace penwick;
namespace fs = std::filesystem;

namespace {

constexpr int kNotes = 100000;

long peakRssKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

// Fills a fresh data home through the store once, then reuses it.
const fs::path& journal() {
  static fs::path root = [] {
    char tmpl[] = "/tmp/penwick-bench-XXXXXX";
    fs::path dir = mkdtemp(tmpl);
    setenv("XDG_DATA_HOME", dir.c_str(), 1);
    { NotesProvider create(NotesProvider::immediate()); }
    sqlite3* db = nullptr;
    sqlite3_open((dataDir() / "default.sqlite").c_str(), &db);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO Note (uuid, createdAt, updatedAt, text, emotionLabel, emotionScore) "
                       "VALUES (?, ?, ?, ?, ?, 0.9)",
                       -1, &s, nullptr);
    std::mt19937 rng(7);
    const char* labels[] = {"sadness", "joy", "love", "anger", "fear", "surprise"};
    std::string words = "today I walked by the river and thought about the week, the people I love and what comes next. ";
    for (int i = 0; i < kNotes; ++i) {
      std::string text;
      while (text.size() < 500) text += words.substr(rng() % 40);
      std::string uuid = randomString();
      sqlite3_bind_text(s, 1, uuid.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(s, 2, 1600000000000000LL + static_cast<long long>(rng() % 100000000) * 1000);
      sqlite3_bind_int64(s, 3, 1600000000000000LL);
      sqlite3_bind_text(s, 4, text.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(s, 5, labels[i % 6], -1, SQLITE_STATIC);
      sqlite3_step(s);
      sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return dir;
  }();
  return root;
}

void BM_OpenAndFillLists(benchmark::State& state) {
  journal();
  size_t total = 0;
  for (auto _ : state) {
    NotesProvider store(NotesProvider::immediate());
    total = store.allNotes().size();
    for (auto label : NotesProvider::kEmotionLabels) total += store.emotionNotes(label).size();
    benchmark::DoNotOptimize(total);
  }
  state.counters["notes"] = static_cast<double>(total);
  state.counters["peak_rss_MiB"] = peakRssKiB() / 1024.0;
}

void BM_TextSave(benchmark::State& state) {
  journal();
  NotesProvider store(NotesProvider::immediate());
  Note note = *store.allNotes()[kNotes / 2];
  int i = 0;
  for (auto _ : state) {
    note.text = "edited " + std::to_string(++i);
    store.updateNote(note);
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
  fs::remove_all(journal());
  return 0;
}
