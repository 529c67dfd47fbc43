// SPDX-License-Identifier: GPL-3.0-or-later
// Mood figures: "Classify all" throughput over 10,000 imported notes with the
// shipped models (goal >= 500 notes/s), and the mood chart's redraw over
// 100,000 notes, series included (goal <= 50 ms).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>

#include "base/clock_and_ids.h"
#include "base/diagnostics.h"
#include "components/dashboard/mood_chart.h"
#include "models/mood_series.h"
#include "nlp/tflite_model.h"
#include "nlp/utils.h"
#include "nlp/vocabulary.h"
#include "provider/notes_provider.h"
#include "worker/batch_classifier.h"
#include "worker/isolate_utils.h"

#include "shipped_models.h"

using namespace penwick;

namespace {

// Diary-like lines: the emotion validation texts when they can be read, else a fixed sentence.
std::vector<std::string> sampleTexts() {
  std::vector<std::string> out;
  std::ifstream in(PENWICK_SOURCE_DIR "/../shared/data/emotion/val.txt");
  // Keeps what stands before the last semicolon: "i feel calm;joy" becomes "i feel calm". Without
  // a semicolon rfind returns npos and the whole line is kept.
  for (std::string line; std::getline(in, line);) out.push_back(line.substr(0, line.rfind(';')));
  if (out.empty()) out.push_back("today i walked by the river and thought about the people i love and the week ahead");
  return out;
}

void BM_ClassifyAll(benchmark::State& state) {
  const int notes = int(state.range(0));
  static ModelAddresses models = bench::shippedModels("mood_bench");
  static VocabDicts vocabs = loadVocabDicts(PENWICK_SOURCE_DIR);
  static IsolateUtils worker;
  // The worker is static and outlives one call, so a repeated run must not start it again.
  if (!worker.started()) worker.start();
  const auto texts = sampleTexts();
  for (auto _ : state) {
    // Building and filling the journal is not part of the figure; the clock runs only from the
    // start of the batch until it stops.
    state.PauseTiming();
    char tmpl[] = "/tmp/penwick-bench-XXXXXX";
    std::filesystem::path dir = mkdtemp(tmpl);
    setenv("XDG_DATA_HOME", dir.c_str(), 1);
    auto store = std::make_unique<NotesProvider>(NotesProvider::immediate());
    std::mt19937 rng(5);
    for (int i = 0; i < notes; ++i) {
      // Two or three lines make a diary-sized note (about 250 characters).
      std::string text;
      for (int k = 2 + int(rng() % 2); k > 0; --k) text += texts[rng() % texts.size()] + "\n";
      // Spreads the notes over October to December, days 10 to 19: i = 14 gives month 10 + 2 and
      // day 14, so 2025-12-14.
      std::string date = "2025-" + std::to_string(10 + i % 3) + "-1" + std::to_string(i % 10) + "T08:00:00Z";
      store->upsertFromDict({{"uuid", randomString()}, {"date", date}, {"text", text}, {"modifiedDate", date}},
                            {"uuid", "date", "text", "modifiedDate"});
    }
    // The batch reaches the store only through these two callbacks: one saves a result with the
    // note it was computed for, the other looks up a note by uuid.
    BatchClassifier batch(
        worker, models, vocabs, [&](const Note& sent, const Dict& result) { store->updateNote(sent, result); },
        [&](const std::string& uuid) { return store->find(uuid); });
    std::vector<std::string> queue;
    for (const NoteSummary& n : store->rows(NoteFilter{.unclassified = true})) queue.push_back(n.uuid);
    state.ResumeTiming();
    // Control has to return to Qt's event loop while the batch runs, hence the loop below, which
    // ends once progress() no longer reports it as running.
    batch.start(queue);
    while (batch.progress().running) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    state.PauseTiming();
    // A batch that stopped early would look fast, so leftover notes turn the run into an error
    // instead of a figure.
    if (store->count(NoteFilter{.unclassified = true}) != 0) state.SkipWithError("notes left unclassified");
    // The store closes before its directory is removed, and only after the batch has stopped,
    // since both callbacks go through it.
    store.reset();
    std::filesystem::remove_all(dir);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * notes);
}
// Wall-clock time is used because the main thread's CPU time would leave out what it spends
// waiting for the worker.
BENCHMARK(BM_ClassifyAll)->Arg(10000)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// Builds notes in memory, without a store, and with no text. The fixed seed repeats the same
// labels and ages, while the dates count back from the current time.
std::vector<NotePtr> journal(int notes) {
  std::vector<NotePtr> out;
  std::mt19937 rng(9);
  const DateTime now = currentDateTime();
  for (int i = 0; i < notes; ++i) {
    auto n = std::make_shared<Note>();
    n->uuid = std::to_string(i);
    n->createdAt = now - std::chrono::hours(rng() % (24 * 365 * 5));  // five years
    // The remainder is zero about once in eight, so roughly that share of notes has no predicted
    // emotion.
    if (rng() % 8) n->emotionLabel = kEmotionLabels[rng() % kEmotionCount];
    // About one note in twenty also carries an actual label, drawn independently of the predicted
    // one, so the two can differ.
    if (rng() % 20 == 0) n->actualEmotionLabel = kEmotionLabels[rng() % kEmotionCount];
    if (rng() % 8) n->sentimentLabel = rng() % 2 ? "POSITIVE" : "NEGATIVE";
    out.push_back(std::move(n));
  }
  return out;
}

void BM_MoodSeries(benchmark::State& state) {
  const auto notes = journal(int(state.range(0)));
  // The second benchmark argument is cast straight to MoodRange, so the values in Args must match
  // its enumerators.
  const MoodRange range = MoodRange(state.range(1));
  for (auto _ : state) benchmark::DoNotOptimize(moodSeries(notes, range, currentDateTime()));
}
BENCHMARK(BM_MoodSeries)->Args({100000, 0})->Args({100000, 2})->Unit(benchmark::kMillisecond);

// What the dashboard does when the journal changes: series, then a full repaint.
void BM_MoodChartRedraw(benchmark::State& state) {
  const auto notes = journal(int(state.range(0)));
  MoodChart chart;
  chart.resize(600, 420);
  QImage image(chart.size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    // The series is computed inside the loop on purpose, as the goal covers it together with the
    // drawing.
    chart.setSeries(moodSeries(notes, MoodRange::kAll, currentDateTime()));
    // render() paints the widget straight into the image, so the chart need not be shown and no
    // paint event has to be awaited.
    chart.render(&image);
  }
}
BENCHMARK(BM_MoodChartRedraw)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Has to come before QApplication, which picks its platform plugin when constructed. A platform
  // the user has set is kept; otherwise no display is needed.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // Prediction lines would swamp the figures: they go nowhere, the table to stderr.
  setDiagnosticOutput(nullptr);
  if (!std::freopen("/dev/null", "w", stdout)) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::ConsoleReporter console;
  // The reporter writes to standard output by default, which now leads to /dev/null, so the table
  // would be lost without this.
  console.SetOutputStream(&std::cerr);
  console.SetErrorStream(&std::cerr);
  benchmark::RunSpecifiedBenchmarks(&console);
  benchmark::Shutdown();
  return 0;
}
