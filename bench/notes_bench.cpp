// SPDX-License-Identifier: GPL-3.0-or-later
// Notes page figures with a journal of 100,000 notes: opening the page, rendering
// it again after a store change, scrolling the list (longest event-loop stall per
// frame, target < 16 ms) and the main-thread cost of one text save (target <= 2 ms
// median), all offscreen on the real store.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdlib>

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QListView>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "bench_journal.h"
#include "components/notes/note_view.h"
#include "components/notes/notes_list.h"
#include "provider/notes_provider.h"
#include "sidebar_controller.h"
#include "views/notes_screen.h"

using namespace penwick;
namespace fs = std::filesystem;

namespace {

constexpr int kNotes = 100000;

// A data home holding kNotes notes of about 300 characters, removed at exit.
void fillJournal() {
  static bool done = false;
  if (done) return;
  done = true;
  static fs::path dir = bench::makeJournal(kNotes, 300, 11);
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(dir, ec);
  });
}

// The notes page on the store, wired as the home shell wires it.
struct Page {
  std::unique_ptr<NotesProvider> store;
  SidebarController sidebar;
  std::unique_ptr<QWidget> window;
  NotesScreen* screen = nullptr;

  Page() {
    fillJournal();
    store = std::make_unique<NotesProvider>(NotesProvider::immediate());
    window = std::make_unique<QWidget>();
    window->resize(1280, 800);
    window->show();
  }
  NotesScreenInputs inputs() {
    NotesScreenInputs in;
    in.notes = store->rows();
    in.sidebarController = &sidebar;
    in.onAddNote = [this] { return store->addNote(); };
    in.onUpdateNote = [this](const NoteItem& item) { store->updateNote(item.toNote()); };
    in.onPredictionResult = [this](const Note& n, const std::optional<Dict>& r) { store->updateNote(n, r); };
    in.findNote = [this](const std::string& uuid) { return store->find(uuid); };
    return in;
  }
  void open() {
    screen = new NotesScreen(inputs(), window.get());
    screen->resize(window->size());
    screen->show();
  }
  QListView* view() const { return screen->list()->view(); }
};

double ms(const QElapsedTimer& t) { return t.nsecsElapsed() / 1e6; }

void drain() { QCoreApplication::processEvents(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Switching to the notes page: page built, laid out and first frame painted.
void BM_OpenNotesPage(benchmark::State& state) {
  Page page;
  std::vector<double> stalls;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    page.open();
    page.screen->repaint();
    drain();
    stalls.push_back(ms(t));
    state.PauseTiming();
    delete page.screen;
    drain();
    state.ResumeTiming();
  }
  state.counters["stall_ms_first"] = stalls.front();  // cold: fonts and glyph caches
  state.counters["stall_ms_max_warm"] = *std::max_element(stalls.begin() + 1, stalls.end());
  state.counters["stall_ms_median"] = median(stalls);
  state.counters["notes"] = kNotes;
}
BENCHMARK(BM_OpenNotesPage)->Unit(benchmark::kMillisecond)->Iterations(10);

// Scrolling the list with the mouse wheel, one notch per frame, then page jumps
// across the whole list: the longest frame (event handling plus paint).
void BM_ScrollList(benchmark::State& state) {
  Page page;
  page.open();
  drain();
  QWidget* viewport = page.view()->viewport();
  QScrollBar* bar = page.view()->verticalScrollBar();
  std::vector<double> frames;
  std::mt19937 rng(3);
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    if (frames.size() % 2 == 0) {
      QPoint at = viewport->rect().center();
      QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                        Qt::NoScrollPhase, false);
      QApplication::sendEvent(viewport, &wheel);
    } else {
      bar->setValue(static_cast<int>(rng() % std::max(1, bar->maximum())));
    }
    viewport->repaint();
    drain();
    frames.push_back(ms(t));
  }
  state.counters["frame_ms_max"] = *std::max_element(frames.begin(), frames.end());
  state.counters["frame_ms_median"] = median(frames);
}
BENCHMARK(BM_ScrollList)->Unit(benchmark::kMicrosecond)->Iterations(2000);

// One text save as the editor's delay fires it, split into its main-thread
// parts: the store's write, the store handing out its list again after the
// change, the home shell's copy of that list, and the page rendering 100,000
// fresh rows and repainting the list.
void BM_SaveOpenNote(benchmark::State& state) {
  Page page;
  page.open();
  drain();
  page.screen->selectValue(page.store->find(page.store->rows()[3].uuid)->toItem());
  drain();
  NoteItemPtr item = page.screen->selectedItem()->value();
  std::vector<double> write, list, copy, render, total;
  int n = 0;
  for (auto _ : state) {
    item->text = "edited " + std::to_string(n++);
    QElapsedTimer t;
    t.start();
    page.screen->onUpdate(item);  // what the editor's delay calls
    write.push_back(ms(t));
    t.restart();
    page.store->rows();  // the store's rows after the change
    list.push_back(ms(t));
    t.restart();
    NotesScreenInputs inputs = page.inputs();  // the home shell's copy for the page
    copy.push_back(ms(t));
    t.restart();
    page.screen->setInputs(std::move(inputs));
    page.view()->viewport()->repaint();
    drain();
    render.push_back(ms(t));
    total.push_back(write.back() + list.back() + copy.back() + render.back());
  }
  state.counters["write_ms_median"] = median(write);
  state.counters["store_list_ms_median"] = median(list);
  state.counters["shell_copy_ms_median"] = median(copy);
  state.counters["page_render_ms_median"] = median(render);
  state.counters["page_render_ms_max"] = *std::max_element(render.begin(), render.end());
  state.counters["total_ms_median"] = median(total);
}
BENCHMARK(BM_SaveOpenNote)->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // The bench program sits outside the build's asset folder; load the icon font from the set-up folder.
  QFontDatabase::addApplicationFont(PENWICK_SOURCE_DIR "/.deps/fontawesome/fa-solid-900.ttf");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
