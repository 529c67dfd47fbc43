// Searching a journal of 100,000 notes as the user types: the store's part of a
// keystroke (the index query, the filters and the newest-first list), target
// well under the 20 ms a keystroke may take from key to list.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench_journal.h"
#include "provider/note_search.h"
#include "provider/notes_provider.h"

using namespace penwick;

namespace {

NotesProvider& store() {
  static std::filesystem::path dir = bench::makeJournal(100000, 300, 17);
  static NotesProvider s(NotesProvider::immediate());
  static bool cleanup = [] {
    std::atexit([] { std::filesystem::remove_all(dir); });
    return true;
  }();
  (void)cleanup;
  return s;
}

// Each prefix of the word in turn, as typed; every note holds "the", few hold "zz".
void BM_SearchKeystroke(benchmark::State& state, std::string word, NoteFilter base) {
  NotesProvider& s = store();
  size_t i = 0, found = 0;
  for (auto _ : state) {
    base.query = word.substr(0, 1 + i++ % word.size());
    found = s.search(base).size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["last_hits"] = static_cast<double>(found);
}

NoteFilter joy() {
  NoteFilter f;
  f.emotion = "joy";
  return f;
}

}  // namespace

BENCHMARK_CAPTURE(BM_SearchKeystroke, the, std::string("the"), NoteFilter{})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchKeystroke, thought, std::string("thought"), NoteFilter{})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchKeystroke, river_joy, std::string("river"), joy())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchKeystroke, absent, std::string("zzyzx"), NoteFilter{})->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
