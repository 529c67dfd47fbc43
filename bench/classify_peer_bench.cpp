// SPDX-License-Identifier: GPL-3.0-or-later
// End-to-end classification of the benchmark notes through the worker's own
// routine (predict: attach both models, emotion, then sentiment), with the
// shipped models. scripts/bench runs the same notes through a Python reference.
//
//   classify_peer_bench [benchmark flags]
//   classify_peer_bench --results FILE    one line per note of notes.txt:
//                                         emotionLabel TAB emotionScore TAB sentimentLabel TAB sentimentScore
//   classify_peer_bench --kernels         which operators run on our own kernels, as JSON
//
// Every mode stops with an error when a model's operator fell back to a stock
// kernel: the figures would then measure the slow path.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/diagnostics.h"
#include "nlp/tflite_model.h"
#include "nlp/utils.h"
#include "peer_data.h"
#include "shipped_models.h"
#include "worker/isolate_utils.h"

using namespace penwick;

namespace {

struct Shipped {
  Shipped() {
    // The diagnostic lines are still formatted and written, as in the program.
    setDiagnosticOutput(std::fopen("/dev/null", "w"));
    models = bench::shippedModels("classify_peer_bench");
    vocabs = loadVocabDicts(PENWICK_SOURCE_DIR);
  }
  IsolateData request(const std::string& text) const {
    return IsolateData{text, "bench", models[0].second, models[1].second, vocabs[0].second, vocabs[1].second, {}};
  }
  ModelAddresses models;
  VocabDicts vocabs;
};

const Shipped& shipped() {
  static const Shipped s;
  return s;
}

std::size_t words(const std::string& text) {
  std::size_t n = 1;
  for (char c : text) n += c == ' ' || c == '\n';
  return n;
}

void BM_ClassifyNotes(benchmark::State& state) {
  const auto& s = shipped();
  static const std::vector<std::string> notes = bench::notes("notes.txt");
  std::size_t total = 0;
  for (const auto& n : notes) total += words(n);
  for (auto _ : state)
    for (const auto& n : notes) benchmark::DoNotOptimize(predict(s.request(n)));
  state.counters["notes"] = static_cast<double>(notes.size());
  state.counters["words"] = static_cast<double>(total);
}

// Time per note for notes of a given length (lines of about 15 words, as in the corpus).
void BM_ClassifyLength(benchmark::State& state) {
  const auto& s = shipped();
  const std::vector<std::string> notes = bench::notes("length_" + std::to_string(state.range(0)) + ".txt");
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(predict(s.request(notes[i++ % notes.size()])));
}

int writeResults(const char* file) {
  std::FILE* out = std::fopen(file, "w");
  if (!out) {
    std::perror(file);
    return 1;
  }
  for (const auto& n : bench::notes("notes.txt")) {
    Dict r = predict(shipped().request(n));
    std::fprintf(out, "%s\t%s\t%s\t%s\n", toText(*find(r, "emotionLabel")).c_str(),
                 toText(*find(r, "emotionScore")).c_str(), toText(*find(r, "sentimentLabel")).c_str(),
                 toText(*find(r, "sentimentScore")).c_str());
  }
  return std::fclose(out) == 0 ? 0 : 1;
}

int writeKernels() {
  std::string json = "{";
  for (const auto& [key, address] : shipped().models) {
    const TfliteModel& m = TfliteModel::fromAddress(address);
    json += (json.size() > 1 ? ", \"" : "\"") + key + "\": [";
    for (std::size_t i = 0; i < m.ownKernels().size(); ++i) json += (i ? ", \"" : "\"") + m.ownKernels()[i] + "\"";
    json += "]";
  }
  std::printf("%s}\n", json.c_str());
  return 0;
}

}  // namespace

BENCHMARK(BM_ClassifyNotes)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_ClassifyLength)->Arg(100)->Arg(300)->Arg(1000)->Arg(3000)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--results") == 0) return writeResults(argv[2]);
  if (argc == 2 && std::strcmp(argv[1], "--kernels") == 0) return writeKernels();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
