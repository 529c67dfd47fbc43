// SPDX-License-Identifier: GPL-3.0-or-later
// Searching a journal of 100,000 notes as the user types (target: 20 ms per
// keystroke from key to list updated). The store's part alone (index query,
// filters, newest-first list), and the whole keystroke on the notes page: the
// key event in the search field, the new list and the list painted again.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>

#include <algorithm>
#include <filesystem>

#include "bench_journal.h"
#include "components/notes/notes_list.h"
#include "components/notes/search_bar.h"
#include "provider/note_search.h"
#include "provider/notes_provider.h"
#include "sidebar_controller.h"
#include "views/notes_screen.h"

using namespace penwick;

namespace {

// scripts/bench hands over the journal of diary text its bare-MATCH peer
// searches ($PENWICK_BENCH_DATA/journal-100000); alone, the bench makes one.
std::filesystem::path journalHome() {
  if (const char* data = std::getenv("PENWICK_BENCH_DATA")) {
    const std::filesystem::path home = std::filesystem::path(data) / "journal-100000";
    if (std::filesystem::exists(home / "ready")) {
      setenv("XDG_DATA_HOME", home.c_str(), 1);
      return {};
    }
  }
  return bench::makeJournal(100000, 300, 17);
}

NotesProvider& store() {
  static std::filesystem::path made = journalHome();
  static NotesProvider s(NotesProvider::immediate());
  static bool cleanup = [] {
    if (!made.empty()) std::atexit([] { std::filesystem::remove_all(made); });
    return true;
  }();
  (void)cleanup;
  return s;
}

// Each prefix of the word in turn, as typed; nearly every note holds a word in
// "t", few hold "zz".
void BM_SearchKeystroke(benchmark::State& state, std::string word, NoteFilter base) {
  NotesProvider& s = store();
  size_t i = 0, found = 0;
  for (auto _ : state) {
    base.query = word.substr(0, 1 + i++ % word.size());
    found = s.rows(base).size();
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

BENCHMARK_CAPTURE(BM_SearchKeystroke, t, std::string("t"), NoteFilter{})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchKeystroke, thought, std::string("thought"), NoteFilter{})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchKeystroke, river_joy, std::string("river"), joy())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchKeystroke, absent, std::string("zzyzx"), NoteFilter{})->Unit(benchmark::kMillisecond);
namespace {

// Types `word` a key at a time into the page's search field, then clears it
// with one key (select all is free: it changes nothing), over and over; each
// keystroke is timed up to the list painted with its new rows, the letters
// apart from the clearing key.
void BM_SearchKeystrokeOnPage(benchmark::State& state, std::string word) {
  NotesProvider& s = store();
  SidebarController sidebar;
  QWidget window;
  window.resize(1280, 800);
  auto inputs = [&] {
    NotesScreenInputs in;
    in.notes = s.rows(sidebar.notesFilter());
    in.sidebarController = &sidebar;
    // Rows in view read their text to show the words around the match.
    in.findNote = [&](const std::string& uuid) { return s.find(uuid); };
    // What else the home shell hands the page at every rendering.
    in.tagCounts = [&] { return s.tagCounts(); };
    in.monthMarks = [&](std::chrono::year_month month) { return s.monthMarks(month); };
    return in;
  };
  auto* screen = new NotesScreen(inputs(), &window);
  screen->resize(window.size());
  // As the home shell does: a new filter renders the page again at once.
  QObject::connect(&sidebar, &SidebarController::notesFilterChanged, screen, [&] { screen->setInputs(inputs()); });
  window.show();
  QCoreApplication::processEvents();
  QLineEdit* field = screen->list()->searchBar()->field();
  QWidget* viewport = screen->list()->view()->viewport();
  std::vector<double> typing, clearing;
  size_t typed = 0;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    const bool clears = typed == word.size();
    if (clears) {
      field->selectAll();
      QKeyEvent key(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
      QApplication::sendEvent(field, &key);
      typed = 0;
    } else {
      QChar c = QChar::fromLatin1(word[typed++]);
      QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QString(c));
      QApplication::sendEvent(field, &key);
    }
    viewport->repaint();
    (clears ? clearing : typing).push_back(t.nsecsElapsed() / 1e6);
  }
  // The letters typed, and apart from them the key that brings every note back.
  for (auto [times, name] : {std::pair(&typing, "key"), std::pair(&clearing, "clear")}) {
    if (times->empty()) continue;
    std::sort(times->begin(), times->end());
    const std::string prefix(name);
    state.counters[prefix + "_ms_median"] = (*times)[times->size() / 2];
    state.counters[prefix + "_ms_p95"] = (*times)[times->size() * 95 / 100];
    state.counters[prefix + "_ms_max"] = times->back();
  }
}

}  // namespace

// "t" alone matches nearly every note of diary text (typed, then cleared);
// after its first letter "zzyzx" matches none.
BENCHMARK_CAPTURE(BM_SearchKeystrokeOnPage, t, std::string("t"))->Unit(benchmark::kMillisecond)->Iterations(120);
BENCHMARK_CAPTURE(BM_SearchKeystrokeOnPage, thought, std::string("thought"))->Unit(benchmark::kMillisecond)->Iterations(64);
BENCHMARK_CAPTURE(BM_SearchKeystrokeOnPage, zzyzx, std::string("zzyzx"))->Unit(benchmark::kMillisecond)->Iterations(60);

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
