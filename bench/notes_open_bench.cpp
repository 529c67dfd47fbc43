// SPDX-License-Identifier: GPL-3.0-or-later
// Opening a note of 10 MB in the real editor (offscreen, spell checking on):
// from making the editor to its first painted frame, and the longest stall of
// the event loop in the two seconds after, while the rest is laid out and
// spell-checked. Goal: shown within 2 s, whatever import accepted.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <string>

#include "base/diagnostics.h"
#include "components/notes/text_editor.h"

using namespace penwick;

namespace {

constexpr std::size_t kBytes = std::size_t{10} << 20;

std::string repeated(const std::string& unit) {
  std::string text;
  text.reserve(kBytes + unit.size());
  while (text.size() < kBytes) text += unit;
  return text;
}

const std::string& textOf(int kind) {
  static const std::string texts[] = {
      std::string(kBytes, 'x'),          // one word, as a pasted blob
      repeated("hello world "),          // one line of words
      repeated("hello wrld "),           // one line, every other word misspelt
      repeated("a short line of words\n"),  // many lines
  };
  return texts[kind];
}

class FirstPaint : public QObject {
 public:
  bool painted = false;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted = true;
    return false;
  }
};

void BM_OpenTenMegabyteNote(benchmark::State& state) {
  const std::string& text = textOf(static_cast<int>(state.range(0)));
  double stallMs = 0;
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    TextEditor editor({text, false, {}});
    FirstPaint paint;
    editor.viewport()->installEventFilter(&paint);
    editor.resize(900, 700);
    editor.show();
    while (!paint.painted) QCoreApplication::processEvents();
    state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
    // What follows the first frame: layout and marks in the background.
    QElapsedTimer after;
    after.start();
    stallMs = 0;
    while (after.elapsed() < 2000) {
      QElapsedTimer turn;
      turn.start();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      stallMs = std::max(stallMs, static_cast<double>(turn.nsecsElapsed()) / 1e6);
    }
  }
  state.counters["stall_after_ms"] = stallMs;
}

}  // namespace

BENCHMARK(BM_OpenTenMegabyteNote)
    ->ArgName("kind")
    ->DenseRange(0, 3)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  setDiagnosticOutput(std::fopen("/dev/null", "w"));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
