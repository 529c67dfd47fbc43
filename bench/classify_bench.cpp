// SPDX-License-Identifier: GPL-3.0-or-later
// Classification and tokenization speed with the shipped models and vocabularies.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "base/diagnostics.h"
#include "nlp/emotion.h"
#include "nlp/sentiment.h"
#include "nlp/tflite_model.h"
#include "nlp/utils.h"
#include "shipped_models.h"

using namespace penwick;

namespace {

// Times the emotion and sentiment classifiers together, and each tokenizer alone, on made-up
// notes. note() repeats these sentences to build a text with an exact number of words and a chosen
// line length. The models and vocabularies are loaded once, on the first call of shipped(). Both
// that call and the building of the text come before the timed loop, so neither counts in the
// figures.
const char* kSentences[] = {
    "Today I went to work early and the morning felt calm, almost peaceful.",
    "My sister called me after lunch and we laughed about something silly from years ago.",
    "I'm worried about the exam next week, and I don't think I've studied enough.",
    "The train was late again; I was annoyed, tired and honestly a bit angry at everything.",
    "We had dinner with friends, and it was wonderful to see everyone so happy together.",
    "Sometimes I feel lonely in this city, even when there are people all around me.",
    "Surprisingly, the meeting went well: my manager was pleased with the new plan!",
    "I love the quiet evenings at home, reading a book while the rain falls outside.",
};

// `words` words, cut into lines of `perLine` words.
std::string note(int words, int perLine) {
  std::vector<std::string> all;
  for (int s = 0; static_cast<int>(all.size()) < words; ++s) {
    std::string sentence = kSentences[s % std::size(kSentences)];
    forEachSpacePiece(sentence, [&](std::string_view w) {
      // The callback gets only a view, so the word is copied into a string that outlives this
      // pass.
      all.emplace_back(w);
      return true;
    });
  }
  // Whole sentences are added, so the list can overshoot: for 20 words the first two sentences
  // give 13 + 15 = 28, and the last 8 are dropped here.
  all.resize(static_cast<std::size_t>(words));
  std::string text;
  for (std::size_t i = 0; i < all.size(); ++i) {
    // The separator goes before word i, so the text neither starts nor ends with one. With perLine
    // 30, words 30, 60 and so on open a new line.
    if (i) text += (i % static_cast<std::size_t>(perLine) == 0) ? "\n" : " ";
    text += all[i];
  }
  return text;
}

struct Shipped {
  Shipped() {
    setDiagnosticOutput(nullptr);
    const std::filesystem::path root = PENWICK_SOURCE_DIR;
    ModelAddresses models = bench::shippedModels("classify_bench");
    VocabDicts vocabs = loadVocabDicts(root);
    // Position matters in both lists: entry 0 is used for emotion and entry 1 for sentiment. A
    // model must stay paired with the vocabulary at the same index.
    emotionModel = &TfliteModel::fromAddress(models[0].second);
    sentimentModel = &TfliteModel::fromAddress(models[1].second);
    emotionVocab = vocabs[0].second;
    sentimentVocab = vocabs[1].second;
  }
  TfliteModel* emotionModel;
  TfliteModel* sentimentModel;
  VocabPtr emotionVocab, sentimentVocab;
};

Shipped& shipped() {
  // A function-local static is built on the first call, so a run filtered to no benchmarks loads
  // nothing.
  static Shipped s;
  return s;
}

void classifyBoth(benchmark::State& state, const std::string& text) {
  Shipped& s = shipped();
  for (auto _ : state) {
    Dict e = emotion::classify(*s.emotionModel, text, *s.emotionVocab);
    Dict r = sentiment::classify(*s.sentimentModel, text, *s.sentimentVocab);
    // Without this the compiler could drop work whose result is not used.
    benchmark::DoNotOptimize(e);
    benchmark::DoNotOptimize(r);
  }
}

void BM_ClassifyNote100Words(benchmark::State& state) { classifyBoth(state, note(100, 1000)); }
// 3000 words at 30 a line make 100 lines; the 100-word note above stays on one line because its
// limit is 1000.
void BM_ClassifyNote3000Words100Lines(benchmark::State& state) { classifyBoth(state, note(3000, 30)); }

void BM_EmotionTokenize(benchmark::State& state) {
  Shipped& s = shipped();
  // The line length is far above any word count used here, so the chunk has no line break.
  const std::string chunk = note(static_cast<int>(state.range(0)), 1 << 30);
  for (auto _ : state) benchmark::DoNotOptimize(emotion::tokenizeInputText(chunk, *s.emotionVocab));
  state.SetItemsProcessed(state.iterations() * state.range(0));  // words
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(chunk.size()));
}

void BM_SentimentTokenize(benchmark::State& state) {
  Shipped& s = shipped();
  const std::string text = note(255, 1 << 30);
  for (auto _ : state) benchmark::DoNotOptimize(sentiment::tokenizeInputText(text, *s.sentimentVocab));
  state.SetItemsProcessed(state.iterations() * 255);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

}  // namespace

BENCHMARK(BM_ClassifyNote100Words)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClassifyNote3000Words100Lines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EmotionTokenize)->Arg(100)->Arg(250)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SentimentTokenize)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
