// SPDX-License-Identifier: GPL-3.0-or-later
// WordPiece tokenization of the benchmark corpus with the shipped emotion
// vocabulary, one line at a time, exactly as the emotion classifier tokenizes a
// chunk. scripts/bench runs the same corpus through HuggingFace tokenizers.
//
//   wordpiece_peer_bench [benchmark flags]   time the whole corpus
//   wordpiece_peer_bench --ids FILE          write every line's ids for the parity check:
//                                            per line a uint32 count, then int32 ids
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "nlp/emotion.h"
#include "nlp/tflite_model.h"
#include "peer_data.h"

using namespace penwick;

namespace {

const Vocab& emotionVocab() {
  static const VocabPtr vocab = loadVocabFor("emotion", PENWICK_SOURCE_DIR);
  return *vocab;
}

const std::vector<std::string>& corpus() {
  static const std::vector<std::string> lines = bench::corpusLines();
  return lines;
}

void BM_WordPieceCorpus(benchmark::State& state) {
  const Vocab& vocab = emotionVocab();
  const auto& lines = corpus();
  std::int64_t bytes = 0, ids = 0;
  for (const auto& line : lines) bytes += static_cast<std::int64_t>(line.size()) + 1;
  for (auto _ : state) {
    ids = 0;
    for (const auto& line : lines) ids += static_cast<std::int64_t>(emotion::tokenizeInputText(line, vocab).size());
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["lines"] = static_cast<double>(lines.size());
  state.counters["ids"] = static_cast<double>(ids);
}

int writeIds(const char* file) {
  std::FILE* out = std::fopen(file, "wb");
  if (!out) {
    std::perror(file);
    return 1;
  }
  for (const auto& line : corpus()) {
    std::vector<std::int32_t> ids = emotion::tokenizeInputText(line, emotionVocab());
    auto n = static_cast<std::uint32_t>(ids.size());
    std::fwrite(&n, sizeof n, 1, out);
    std::fwrite(ids.data(), sizeof(std::int32_t), ids.size(), out);
  }
  return std::fclose(out) == 0 ? 0 : 1;
}

}  // namespace

BENCHMARK(BM_WordPieceCorpus)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--ids") == 0) return writeIds(argv[2]);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
