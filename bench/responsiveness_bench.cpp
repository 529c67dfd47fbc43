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

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTextCursor>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <filesystem>
#include <string>

#include "components/editor_spelling.h"
#include "components/text_editor.h"
#include "nlp/tflite_model.h"
#include "nlp/utils.h"
#include "provider/notes_provider.h"
#include "utils/debouncer.h"
#include "utils/isolate_utils.h"

using namespace penwick;
namespace fs = std::filesystem;

namespace {

constexpr int kRunMs = 4000;
// Log size, in pages, at which the store has its log copied back (SqliteDb::kCheckpointPages).
constexpr long kAutoCheckpointPages = 16384;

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
  double maxWriteMs = 0;  // the slowest store write on the main thread
  double firstCheckMs = 0;  // marking the whole note when it opens
  double maxKeyMs = 0;      // the slowest keystroke, editing and checking its paragraph
  long ticks = 0, replies = 0, saves = 0, checkpoints = 0;
  std::string error;
};

Outcome runScenario(bool classify, bool nearCheckpoint, bool spelling) {
  static const ModelAddresses models = loadModels(PENWICK_SOURCE_DIR);
  static const VocabDicts vocabs = loadVocabDicts(PENWICK_SOURCE_DIR);
  static IsolateUtils worker;
  if (!worker.started()) worker.start();

  NotesProvider store(NotesProvider::immediate());
  if (!store.isOpen()) throw std::runtime_error("cannot open the benchmark store");
  Note note = *store.addNote();
  note.text = longNote();
  store.updateNote(note);
  if (nearCheckpoint) {
    // New notes of about 4 KB each until the log is a few saves short of the checkpoint.
    while (walFrames() < kAutoCheckpointPages - 40) {
      Note filler = *store.addNote();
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
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    qint64 now = clock.nsecsElapsed();
    out.maxStallMs = std::max(out.maxStallMs, static_cast<double>(now - last) / 1e6);
    last = now;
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
  {
    QElapsedTimer t;
    t.start();
    QCoreApplication::processEvents();  // the first marks and paint
    out.firstCheckMs = static_cast<double>(t.nsecsElapsed()) / 1e6;
  }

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
  state.counters["max_write_ms"] = o.maxWriteMs;
  state.counters["first_check_ms"] = o.firstCheckMs;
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

}  // namespace

BENCHMARK(BM_StallWhileClassifying)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StallTypingOnly)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StallAtCheckpoint)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StallTypingNoSpelling)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  setDiagnosticOutput(std::fopen("/dev/null", "w"));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
