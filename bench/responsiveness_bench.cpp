// SPDX-License-Identifier: GPL-3.0-or-later
// How long the event loop can stall while the worker classifies a 3,000-word
// note and the user types into it. A 1 ms timer ticks on the main thread; the
// largest gap between two ticks is the longest time the window could not have
// answered. Meanwhile the worker is kept busy with classifications of the note
// (each reply written to the store, as the program does), and typing comes in
// bursts of keystrokes 80 ms apart into the middle of the note in the real
// editor, shown (offscreen) and spell-checking, each burst saved by the
// editor's 500 ms debounce.
//
// BM_StallTypingOnly is the same without classifications: the machine's own
// scheduling noise, to read the other figure against. BM_StallTypingNoSpelling
// takes the editor's spelling away, to show what spell checking adds. BM_StallAtCheckpoint
// starts right below the point where the store copies its write-ahead log back
// into the database (as after an import of some 10,000 notes), so the copy
// runs, on the store's own thread, while the user types.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <filesystem>
#include <string>

#include "base/debouncer.h"
#include "components/notes/editor_spelling.h"
#include "components/notes/spell_highlighter.h"
#include "components/notes/text_editor.h"
#include "nlp/tflite_model.h"
#include "nlp/utils.h"
#include "provider/notes_provider.h"
#include "spell/spell_checker.h"
#include "worker/isolate_utils.h"

#include "base/diagnostics.h"
#include "base/paths.h"
#include "shipped_models.h"

using namespace penwick;
namespace fs = std::filesystem;

namespace {

constexpr int kRunMs = 4000;
// Log size, in pages, at which the store has its log copied back.
constexpr long kAutoCheckpointPages = SqliteDb::kCheckpointPages;

std::string walFile() { return (dataDir() / "default.sqlite").string() + "-wal"; }

// Frames in the log and the number of times it has restarted after a checkpoint.
long walFrames() {
  std::error_code ec;
  auto size = fs::file_size(walFile(), ec);
  return ec || size < 32 ? 0 : static_cast<long>((size - 32) / (4096 + 24));
}
long walRestarts() {
  std::FILE* f = std::fopen(walFile().c_str(), "rb");
  unsigned char h[16] = {};
  if (!f) return 0;
  std::size_t n = std::fread(h, 1, sizeof h, f);
  std::fclose(f);
  return n == sizeof h ? (long{h[12]} << 24) | (long{h[13]} << 16) | (long{h[14]} << 8) | long{h[15]} : 0;
}

std::string longNote() {
  const char* sentence = "Today I walked by the river and thought about the week, the people I love and what comes next.";
  std::string text;
  int words = 0;
  while (words < 3000) {
    for (const char* p = sentence; *p; ++p) text += *p;
    words += 19;
    text += (words % 38 == 0) ? "\n" : " ";
  }
  return text;
}

struct Outcome {
  double maxStallMs = 0;
  // The most processor time the main thread itself used between two ticks: the
  // stall less the time it waited for a core (other programs on a busy machine).
  double maxBusyMs = 0;
  double maxWriteMs = 0;  // the slowest store write on the main thread
  double maxKeyMs = 0;      // the slowest keystroke, editing and checking its paragraph
  long ticks = 0, replies = 0, saves = 0, checkpoints = 0;
  std::string error;
};

Outcome runScenario(bool classify, bool nearCheckpoint, bool spelling) {
  static const ModelAddresses models = bench::shippedModels("responsiveness_bench");
  static const VocabDicts vocabs = loadVocabDicts(PENWICK_SOURCE_DIR);
  static IsolateUtils worker;
  if (!worker.started()) worker.start();

  NotesProvider store(NotesProvider::immediate());
  if (!store.isOpen()) throw std::runtime_error("cannot open the benchmark store");
  Note note = store.addNote();
  note.text = longNote();
  store.updateNote(note);
  if (nearCheckpoint) {
    // New notes of about 4 KB each until the log is a few saves short of the checkpoint.
    while (walFrames() < kAutoCheckpointPages - 40) {
      Note filler = store.addNote();
      filler.text = std::string(4000, 'f');
      store.updateNote(filler);
    }
  }
  const long restartsBefore = walRestarts();

  Outcome out;
  auto timedWrite = [&](auto&& write) {
    QElapsedTimer t;
    t.start();
    write();
    out.maxWriteMs = std::max(out.maxWriteMs, static_cast<double>(t.nsecsElapsed()) / 1e6);
  };
  QElapsedTimer clock;
  clock.start();
  qint64 last = clock.nsecsElapsed();
  auto threadCpuNs = [] {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<qint64>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
  };
  qint64 lastCpu = threadCpuNs();
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    qint64 now = clock.nsecsElapsed();
    out.maxStallMs = std::max(out.maxStallMs, static_cast<double>(now - last) / 1e6);
    last = now;
    const qint64 cpu = threadCpuNs();
    out.maxBusyMs = std::max(out.maxBusyMs, static_cast<double>(cpu - lastCpu) / 1e6);
    lastCpu = cpu;
    ++out.ticks;
  });

  // The editor saves through its own 500 ms debounce, as in the note pane.
  TextEditorInputs inputs;
  inputs.initialText = note.text;
  inputs.onTextChange = [&](const std::string& text) {
    note.text = text;
    timedWrite([&] { store.updateNote(note); });
    ++out.saves;
  };
  TextEditor editor(std::move(inputs));
  if (!spelling) delete editor.findChild<EditorSpelling*>();
  editor.resize(900, 800);
  editor.show();
  QTextCursor middle = editor.textCursor();
  middle.setPosition(editor.document()->characterCount() / 2);
  editor.setTextCursor(middle);
  editor.setFocus();
  // The note opens, is marked and painted before the clock starts: the first
  // paint of a window (fonts, backing store) belongs to start-up.
  QElapsedTimer opening;
  opening.start();
  while (opening.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

  // Typing: a word of 7 letters and a space, 80 ms apart, then a pause long
  // enough for the editor to save.
  int key = 0;
  QTimer typing;
  typing.setInterval(80);
  QObject::connect(&typing, &QTimer::timeout, [&] {
    const int k = key++ % 16;
    if (k >= 8) return;
    const char c = k == 7 ? ' ' : static_cast<char>('a' + key % 26);
    const int code = c == ' ' ? Qt::Key_Space : Qt::Key_A + (c - 'a');
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, QString(QChar(c)));
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, QString(QChar(c)));
    QElapsedTimer t;
    t.start();
    QCoreApplication::sendEvent(&editor, &press);
    QCoreApplication::sendEvent(&editor, &release);
    out.maxKeyMs = std::max(out.maxKeyMs, static_cast<double>(t.nsecsElapsed()) / 1e6);
  });

  bool running = true, inFlight = false;
  auto maybeQuit = [&] {
    if (!running && !inFlight) QCoreApplication::quit();
  };
  std::function<void()> request = [&] {
    inFlight = true;
    IsolateData data{note.text, note.uuid, models[0].second, models[1].second, vocabs[0].second, vocabs[1].second, {}};
    inference(worker, std::move(data), [&](PredictionReply reply) {
      inFlight = false;
      if (reply.result) {
        timedWrite([&] { store.updateNote(note, *reply.result); });
        ++out.replies;
      } else {
        out.error = reply.error;
      }
      if (running && reply.result) request();
      maybeQuit();
    });
  };
  if (classify) request();

  last = clock.nsecsElapsed();
  lastCpu = threadCpuNs();
  tick.start(1);
  typing.start();
  QTimer::singleShot(kRunMs, [&] {
    running = false;
    tick.stop();
    typing.stop();
    maybeQuit();  // or once the request in flight has come home
  });
  QCoreApplication::exec();
  Debouncer::flushAll();
  // The log restarts on the first write after a checkpoint.
  store.updateNote(note);
  out.checkpoints = walRestarts() - restartsBefore;
  return out;
}

void report(benchmark::State& state, bool classify, bool nearCheckpoint = false, bool spelling = true) {
  char tmpl[] = "/tmp/penwick-responsive-XXXXXX";
  fs::path root = mkdtemp(tmpl);
  setenv("XDG_DATA_HOME", root.c_str(), 1);
  Outcome o;
  for (auto _ : state) o = runScenario(classify, nearCheckpoint, spelling);
  if (!o.error.empty()) state.SkipWithError(o.error.c_str());
  state.counters["max_stall_ms"] = o.maxStallMs;
  state.counters["max_busy_ms"] = o.maxBusyMs;
  state.counters["max_write_ms"] = o.maxWriteMs;
  state.counters["max_key_ms"] = o.maxKeyMs;
  state.counters["ticks"] = static_cast<double>(o.ticks);
  state.counters["classifications"] = static_cast<double>(o.replies);
  state.counters["saves"] = static_cast<double>(o.saves);
  state.counters["checkpoints"] = static_cast<double>(o.checkpoints);
  fs::remove_all(root);
}

void BM_StallWhileClassifying(benchmark::State& state) { report(state, true); }
void BM_StallTypingOnly(benchmark::State& state) { report(state, false); }
void BM_StallAtCheckpoint(benchmark::State& state) { report(state, true, true); }
void BM_StallTypingNoSpelling(benchmark::State& state) { report(state, false, false, false); }

// Opening a note marks it whole: the worst case is 3,000 words that are all
// different and none in the dictionary, with nothing yet remembered. The time
// is the longest turn of the event loop until every word is marked; the whole
// marking and the dictionary load (once, on a thread of its own in the
// program) are reported beside it.
void BM_SpellCheckOpening(benchmark::State& state) {
  std::mt19937 rng(7);
  QString text;
  for (int i = 0; i < 3000; ++i) {
    const int length = 4 + static_cast<int>(rng() % 6);
    for (int j = 0; j < length; ++j) text += QChar(u'a' + static_cast<char16_t>(rng() % 26));
    text += (i % 40 == 39) ? u'\n' : u' ';
  }
  int misspelt = 0;
  double loadMs = 0, completeMs = 0;
  for (auto _ : state) {
    QElapsedTimer load;
    load.start();
    SpellChecker checker({QStringLiteral("en_US")});
    loadMs = std::max(loadMs, static_cast<double>(load.nsecsElapsed()) / 1e6);
    if (!checker.available()) state.SkipWithError("no en_US dictionary");
    QTextDocument document(text);
    SpellHighlighter highlighter(&document, checker, nullptr);  // marks from the next turn on
    QElapsedTimer all;
    all.start();
    double longest = 0;
    do {
      QElapsedTimer turn;
      turn.start();
      QCoreApplication::processEvents();
      longest = std::max(longest, static_cast<double>(turn.nsecsElapsed()) / 1e9);
    } while (highlighter.hasPendingChecks());
    completeMs = static_cast<double>(all.nsecsElapsed()) / 1e6;
    state.SetIterationTime(longest);
    misspelt = 0;
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) misspelt += static_cast<int>(b.layout()->formats().size());
  }
  state.counters["words"] = 3000;
  state.counters["marked"] = misspelt;
  state.counters["complete_ms"] = completeMs;
  state.counters["dictionary_load_ms"] = loadMs;
}

}  // namespace

BENCHMARK(BM_StallWhileClassifying)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StallTypingOnly)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StallAtCheckpoint)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StallTypingNoSpelling)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpellCheckOpening)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  setDiagnosticOutput(std::fopen("/dev/null", "w"));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
