// SPDX-License-Identifier: GPL-3.0-or-later
// The dashboard and the store scope that feeds it: counts, grid, text sizes,
// lazy store, one rebuild per event-loop turn.
#include <QtTest>

#include <functional>
#include <memory>
#include <vector>

#include <QElapsedTimer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include "base/clock_and_ids.h"
#include "base/diagnostics.h"
#include "components/dashboard/classify_all_bar.h"
#include "components/dashboard/mood_chart.h"
#include "components/dashboard/on_this_day.h"
#include "components/dashboard/welcome_panel.h"
#include "components/dashboard/writing_stats_row.h"
#include "views/notes_screen.h"
#include "store_scope.h"
#include "test_support.h"
#include "views/dashboard_screen.h"
#include "views/home_screen.h"
#include "worker/batch_classifier.h"
#include "worker/isolate_utils.h"

using namespace penwick;

namespace {
// Tile counts in page order, the total first and the six moods after it. The tests compare the
// whole vector, so a count that lands on the wrong mood fails just as a missing one does.
std::vector<int> countsOf(const DashboardScreen* dashboard) {
  std::vector<int> counts;
  for (auto* tile : dashboard->tiles()) counts.push_back(tile->count());
  return counts;
}

// Counts the paints of chosen widgets.
class PaintCounter : public QObject {
 public:
  // Members are initialised in the order they are declared, so `_counts` reads widgets.size()
  // before the vector is moved into `_widgets`. Swapping the two declarations would size the
  // counts from a moved-from vector.
  explicit PaintCounter(std::vector<QWidget*> widgets) : _counts(widgets.size(), 0), _widgets(std::move(widgets)) {
    for (QWidget* w : _widgets) w->installEventFilter(this);
  }
  // The busiest widget decides, as a limit that holds for it holds for the rest. Needs at least
  // one widget: with none, max_element gives end(), which must not be read.
  int most() const { return *std::max_element(_counts.begin(), _counts.end()); }

 protected:
  // The filter sees each event before its widget does. Returning false passes the event on, so the
  // widget still paints and counting changes nothing on the page.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint)
      for (std::size_t i = 0; i < _widgets.size(); ++i)
        if (_widgets[i] == watched) ++_counts[i];
    return false;
  }

 private:
  // Runs parallel to `_widgets`: the count at index i belongs to the widget at index i.
  std::vector<int> _counts;
  std::vector<QWidget*> _widgets;
};

// An answer in the form updateNote takes it. Only the note and the emotion vary; the scores and
// the sentiment are fixed, since the tiles are checked by emotion alone.
Dict prediction(const std::string& uuid, const std::string& emotion) {
  return {{"noteId", uuid},
          {"emotionLabel", emotion},
          {"emotionScore", 0.9},
          {"sentimentLabel", std::string("POSITIVE")},
          {"sentimentScore", 0.8}};
}
}  // namespace

// Each private slot but the `_data` ones is a test of its own. Those that use a store declare the
// temporary data home first: locals are destroyed in reverse order, so the shell and the store are
// gone before the folder they write to.
class DashboardTest : public QObject {
  Q_OBJECT

 private slots:
  // Follows one note through a label, a change of label and a visit to another page, checking all
  // seven tiles at each step.
  void countsFollowTheStore() {
    testing::TempDataHome home;
    StoreScope scope;
    SidebarController controller;
    HomeScreen shell(&controller, false, StartupValues{}, &scope);
    shell.resize(900, 700);
    shell.show();
    auto* dashboard = qobject_cast<DashboardScreen*>(shell.page());
    QVERIFY(dashboard);
    // Asked before the test itself calls read(), so a store here means that showing the dashboard
    // looked it up.
    QVERIFY(scope.hasStore());
    QStringList labels;
    for (auto* tile : dashboard->tiles()) labels << tile->label();
    QCOMPARE(labels, QStringList({"Notes", "Sadness", "Joy", "Love", "Anger", "Fear", "Surprise"}));
    QCOMPARE(countsOf(dashboard), std::vector<int>(7, 0));

    NotesProvider& store = scope.read();
    QTRY_VERIFY(store.isOpen());
    const Note first = store.addNote();
    store.addNote();
    // The page is rebuilt in a later turn of the event loop, not inside addNote, so the counts are
    // waited for rather than compared at once.
    QTRY_COMPARE(countsOf(dashboard), (std::vector<int>{2, 0, 0, 0, 0, 0, 0}));

    store.updateNote(first, prediction(first.uuid, "joy"));
    QTRY_COMPARE(countsOf(dashboard), (std::vector<int>{2, 0, 1, 0, 0, 0, 0}));
    // A second answer for the same note must move it, not add to it: joy goes from 1 back to 0,
    // fear from 0 to 1, and the total stays at 2.
    store.updateNote(first, prediction(first.uuid, "fear"));
    QTRY_COMPARE(countsOf(dashboard), (std::vector<int>{2, 0, 0, 0, 0, 1, 0}));

    // Away from the dashboard and back: the new page reads the store afresh.
    controller.selectIndex(2);
    // Added while another page is showing, so the count of 3 below comes from what the new
    // dashboard reads when it is made.
    store.addNote();
    controller.selectIndex(0);
    // Changing pages replaces the page widget, so the pointer is fetched again after each visit
    // elsewhere; the old one must not be used.
    dashboard = qobject_cast<DashboardScreen*>(shell.page());
    QVERIFY(dashboard);
    QCOMPARE(dashboard->tiles()[0]->count(), 3);
  }

  // A first start: what Penwick is and two ways in, instead of seven zeros.
  void anEmptyJournalShowsTheWayIn() {
    testing::TempDataHome home;
    StoreScope scope;
    SidebarController controller;
    HomeScreen shell(&controller, false, StartupValues{}, &scope);
    shell.resize(900, 700);
    shell.show();
    QTRY_VERIFY(scope.read().isOpen());
    auto* dashboard = qobject_cast<DashboardScreen*>(shell.page());
    QTRY_VERIFY(dashboard->welcome() && dashboard->welcome()->isVisible());
    // The tiles are there from the start and merely hidden, so the list can be walked even while
    // the welcome panel is showing.
    for (auto* tile : dashboard->tiles()) QVERIFY(!tile->isVisible());
    QVERIFY(!dashboard->writingStats()->isVisible());
    QCOMPARE(dashboard->welcome()->writeButton()->accessibleName(), QString("Write your first entry"));
    QCOMPARE(dashboard->welcome()->writeButton()->accessibleDescription(), QString("Ctrl+N"));

    // Import leads to page 2 and writing to page 1. The test comes back to the dashboard between
    // the two, as the first press leaves the page that holds both buttons.
    QTest::mouseClick(dashboard->welcome()->importButton(), Qt::LeftButton);
    QTRY_COMPARE(shell.pageIndex(), 2);
    controller.selectIndex(0);
    dashboard = qobject_cast<DashboardScreen*>(shell.page());
    QTRY_VERIFY(dashboard->welcome() && dashboard->welcome()->isVisible());
    // By keyboard: the button has the focus, Space presses it.
    dashboard->welcome()->writeButton()->setFocus();
    QTest::keyClick(dashboard->welcome()->writeButton(), Qt::Key_Space);
    QTRY_COMPARE(shell.pageIndex(), 1);
    auto* notes = qobject_cast<NotesScreen*>(shell.page());
    QTRY_VERIFY(notes->selectedItem()->value());
    // One press makes exactly one entry, and it is already the selected one on the notes page.
    QCOMPARE(scope.read().rows().size(), size_t(1));

    // With a note the numbers take the welcome's place.
    notes->selectedItem()->value()->text = "one two three";
    // Stores the text directly, without the editor, so no typing or save delay comes into the
    // test.
    scope.read().updateNote(notes->selectedItem()->value()->toNote());
    controller.selectIndex(0);
    dashboard = qobject_cast<DashboardScreen*>(shell.page());
    QTRY_VERIFY(dashboard->writingStats()->isVisible());
    // The page may either drop the panel or keep it hidden, and both are accepted.
    QVERIFY(!dashboard->welcome() || !dashboard->welcome()->isVisible());
    QVERIFY(dashboard->tiles()[0]->isVisible());
  }

  void writingNumbersAndThisDayInEarlierYears() {
    testing::TempDataHome home;
    using namespace std::chrono;
    // Read once, so that the seeded notes and the expected texts below are worked out from the
    // same moment.
    const DateTime now = currentDateTime();
    const LocalDay today = localDay(now);
    const year_month_day date{today};
    // The same date in an earlier year (four back when today is the 29th of February).
    year_month_day lastYear{date.year() - years{1}, date.month(), date.day()};
    // One year back was tried above, so the search starts at two. From 2028-02-29 it passes over
    // 2027, 2026 and 2025, where the date does not exist, and stops at 2024. LocalDay needs a date
    // that exists.
    for (int back = 2; !lastYear.ok(); ++back) lastYear = {date.year() - years{back}, date.month(), date.day()};
    const std::string earlierUuid = "earlier-year";
    {
      // The seeding store lives in its own block, so it is closed before the shell opens the same
      // data home.
      NotesProvider seed(NotesProvider::immediate());
      // Two lines of text, to show that the dashboard names an entry by its first line while the
      // word count takes in both.
      Note earlier{earlierUuid, atTimeOfDay(LocalDay{lastYear}, now), now, "We sailed to the island\nsecond line"};
      earlier.emotionLabel = "joy";
      seed.restoreNote(earlier);
      seed.restoreNote({"yesterday", atTimeOfDay(today - days{1}, now), now, "two words"});
      seed.restoreNote({"today", now, now, "and three more"});
    }
    StoreScope scope;
    SidebarController controller;
    HomeScreen shell(&controller, false, StartupValues{}, &scope);
    shell.resize(1000, 760);
    shell.show();
    QTRY_VERIFY(scope.read().isOpen());
    auto* dashboard = qobject_cast<DashboardScreen*>(shell.page());
    QTRY_VERIFY(dashboard->writingStats()->isVisible());
    QStringList shown;
    for (auto* card : dashboard->writingStats()->cards()) shown << card->accessibleName() + ": " + card->value();
    // Words: 7 in the earlier entry, 2 yesterday and 3 today make 12. On the first of a month
    // yesterday belongs to the month before, so just one day counts. Yesterday and today form the
    // streak of 2; the entry from an earlier year stands apart.
    QCOMPARE(shown, QStringList({"Entries: 3", "Words written: 12", QString("Days this month: %1").arg(
                                     date.day() == day{1} ? 1 : 2),
                                 "Current streak: 2 days", "Longest streak: 2 days"}));

    QVERIFY(dashboard->onThisDay()->isVisible());
    QCOMPARE(dashboard->onThisDay()->accessibleName(), QString("On this day"));
    const auto& entries = dashboard->onThisDay()->entries();
    QCOMPARE(int(entries.size()), 1);
    // The name is put together from the year, the first line and the mood with a capital, so a
    // screen reader says all that the entry shows.
    QCOMPARE(entries[0]->accessibleName(),
             QString("%1: We sailed to the island, Joy").arg(static_cast<int>(lastYear.year())));
    entries[0]->setFocus();
    QTest::keyClick(entries[0], Qt::Key_Space);
    QTRY_COMPARE(shell.pageIndex(), 1);
    auto* notes = qobject_cast<NotesScreen*>(shell.page());
    QTRY_VERIFY(notes->selectedItem()->value());
    // The notes page must open on the entry that was pressed, which here is the oldest of the
    // three.
    QCOMPARE(notes->selectedItem()->value()->uuid, earlierUuid);
  }

  void staysQuietUntilTheNotesArrive() {
    testing::TempDataHome home;
    {
      NotesProvider seed(NotesProvider::immediate());
      seed.addNote();
      seed.addNote();
    }
    // The store opens and reads its notes only when the test lets it.
    std::vector<std::function<void()>> held;
    // The store is given a runner that only puts its tasks in `held`. Nothing is opened or read
    // until the test calls the task, which keeps the loading state still for as long as the checks
    // need.
    StoreScope scope([&] {
      return std::make_unique<NotesProvider>([&](std::function<void()> task) { held.push_back(std::move(task)); });
    });
    SidebarController controller;
    HomeScreen shell(&controller, false, StartupValues{}, &scope);
    shell.resize(900, 700);
    shell.show();
    // Found by its object name, so renaming the widget in the shell breaks this lookup.
    auto* loading = shell.findChild<QWidget*>("loadingNotes");
    QVERIFY(loading);
    auto* dashboard = qobject_cast<DashboardScreen*>(shell.page());
    QVERIFY(dashboard);
    QVERIFY(loading->isVisible());
    QVERIFY2(!dashboard->tiles()[0]->isVisible(), "a count of notes not read yet");
    QVERIFY(!dashboard->moodPanel()->isVisible());

    // Opening and reading are handed over as one task, so running the first is enough for the
    // notes to arrive.
    QCOMPARE(held.size(), 1u);
    // The task runs here, on the test's thread, but the page catches up through the event loop,
    // hence the waits that follow.
    held.front()();
    QTRY_VERIFY(!loading->isVisible());
    dashboard = qobject_cast<DashboardScreen*>(shell.page());
    QVERIFY(dashboard);
    QTRY_VERIFY(dashboard->tiles()[0]->isVisible());
    QCOMPARE(countsOf(dashboard), (std::vector<int>{2, 0, 0, 0, 0, 0, 0}));
    // The chart shows the notes that arrived, not the empty journal it saw first.
    QVERIFY(dashboard->moodPanel()->isVisible());
    QVERIFY(!dashboard->chart()->series().buckets.empty());
  }

  void storeIsMadeOnFirstLookup() {
    testing::TempDataHome home;
    int made = 0;
    // Counts how often the scope asks for a store; the scope must call this once at most, however
    // many pages look it up.
    StoreScope scope([&] {
      ++made;
      return std::make_unique<NotesProvider>();
    });
    SidebarController controller;
    // Chosen before the shell is built, so the dashboard, which looks the store up, is not the
    // first page made.
    controller.selectIndex(5);
    HomeScreen shell(&controller, false, StartupValues{}, &scope);
    QCOMPARE(made, 0);
    controller.selectIndex(0);
    controller.selectIndex(2);
    controller.selectIndex(0);
    // Three page changes, two of them to the dashboard, and still a single store: pages share what
    // the scope made first.
    QCOMPARE(made, 1);
  }

  void oneRebuildPerTurn() {
    testing::TempDataHome home;
    StoreScope scope;
    int rebuilds = 0;
    // On the heap, so that the test can destroy it while the scope and the store live on.
    auto subscriber = std::make_unique<QObject>();
    NotesProvider& store = scope.watch(subscriber.get(), [&] { ++rebuilds; });
    // The notifications after opening and after the notes arrived (one or two turns).
    QTRY_VERIFY(store.isOpen() && !store.isLoading());
    QTRY_VERIFY(rebuilds >= 1);
    QCoreApplication::processEvents();
    // The baseline is taken after one more pass of the event loop, so a second notification from
    // the opening is not counted against the additions.
    const int opened = rebuilds;
    for (int i = 0; i < 5; ++i) store.addNote();
    QCOMPARE(rebuilds, opened);  // nothing yet: the rebuild waits for the event loop
    QCoreApplication::processEvents();
    // Five additions in one turn give one rebuild, not five. The further pass below shows that no
    // late one follows.
    QCOMPARE(rebuilds, opened + 1);
    QCoreApplication::processEvents();
    QCOMPARE(rebuilds, opened + 1);

    // A subscriber that is gone is not called.
    subscriber.reset();
    store.addNote();
    QCoreApplication::processEvents();
    QCOMPARE(rebuilds, opened + 1);
  }

  // Classify all stores hundreds of answers a second; the page shows them a
  // few times a second, and the end as it is.
  void classifyAllRepaintsAFewTimesASecond() {
    testing::TempDataHome home;
    setDiagnosticOutput(nullptr);
    const std::filesystem::path root = testing::sourcePath();
    StartupValues values;
    values.modelAddresses = loadModels(root, "tests/fixtures/models");
    values.vocabDicts = loadVocabDicts(root, "tests/fixtures/models");
    // Declared before the shell, so it is destroyed after it; the shell works with the bare
    // pointer kept in `values`.
    IsolateUtils worker;
    worker.start();
    values.inferenceWorker = &worker;
    constexpr int kNotes = 400;
    {
      NotesProvider store(NotesProvider::immediate());
      std::vector<Note> notes;
      for (int i = 0; i < kNotes; ++i) {
        Note note{"n" + std::to_string(i)};
        note.text = i % 2 ? "what a wonderful day with friends" : "i miss her and the house is empty";
        // Each note gets a time of its own, an hour after the one before, so the notes spread over
        // more than two weeks.
        note.createdAt = note.updatedAt = DateTime(std::chrono::seconds(1760000000 + 3600 * i));
        notes.push_back(note);
      }
      // All the notes go in with one call, and the store closes at the end of the block, before
      // the shell opens its own.
      store.importNotes(notes);
    }
    StoreScope scope;
    SidebarController controller;
    HomeScreen shell(&controller, false, values, &scope);
    shell.resize(1000, 800);
    shell.show();
    auto* dashboard = qobject_cast<DashboardScreen*>(shell.page());
    QVERIFY(dashboard);
    ClassifyAllBar* bar = dashboard->classifyAll();
    QTRY_VERIFY(bar->startButton()->isVisible());
    QCOMPARE(bar->startButton()->text(), QString("Classify all 400 unclassified notes"));
    // The window must be on screen before counting starts, otherwise its first paints would use up
    // the allowance below.
    QVERIFY(QTest::qWaitForWindowExposed(&shell));
    PaintCounter paints({bar->progressBar(), bar->status(), dashboard->chart(), dashboard->tiles()[0],
                         dashboard->tiles()[1], dashboard->tiles()[2]});
    QElapsedTimer took;
    took.start();
    QTest::mouseClick(bar->startButton(), Qt::LeftButton);
    // The progress bar hides when the run ends, which serves as the sign that it is over.
    QTRY_VERIFY_WITH_TIMEOUT(!bar->progressBar()->isVisible(), 60000);
    // The limit grows with the time measured, so a slow machine is not failed for taking longer: a
    // run of 2 seconds may paint a widget 4 * 2 + 6 = 14 times.
    const double seconds = took.elapsed() / 1000.0;
    // Four a second, and a few more for the start and the end.
    QVERIFY2(paints.most() <= 4 * seconds + 6,
             qPrintable(QString("%1 paints in %2 s").arg(paints.most()).arg(seconds)));

    // The end as it is: every note counted, nothing left to offer.
    auto labelled = [&] {
      // Starts at tile 1, since tile 0 is the total; with it included, each note would be counted
      // twice.
      int sum = 0;
      for (std::size_t i = 1; i < dashboard->tiles().size(); ++i) sum += dashboard->tiles()[i]->count();
      return sum;
    };
    QTRY_COMPARE(labelled(), kNotes);
    QTRY_VERIFY(!bar->isVisible());
    QCOMPARE(scope.read().count(NoteFilter{.unclassified = true}), std::size_t(0));
  }

  // Pressed from the keyboard, the bar's buttons come and go under the focus:
  // the focus stays in the bar, or rests on the page when the bar goes, and the
  // page does not scroll away to whatever control comes next.
  void classifyAllKeepsThePageWhereItIsAsItsButtonsChange() {
    QScrollArea page;
    // Made with plain new: setWidget hands the grid to the scroll area, and the bar and the button
    // are the grid's children, so all go with `page`.
    auto* grid = new QWidget;
    auto* bar = new ClassifyAllBar(grid);
    bar->setGeometry(0, 0, 400, 40);
    auto* below = new QPushButton("Far below", grid);
    // Far outside a view 300 pixels high. Should the focus land on this button, the area would
    // scroll to show it, so a scroll bar still at 0 shows that it did not.
    below->setGeometry(0, 2000, 100, 30);
    grid->resize(400, 2100);
    page.setWidget(grid);
    page.resize(420, 300);
    page.show();
    // A widget gets the keyboard focus only in an active window, so being exposed is not enough
    // here.
    QVERIFY(QTest::qWaitForWindowActive(&page));
    bar->setInputs({.unclassified = 3});
    bar->startButton()->setFocus();
    QTRY_VERIFY(bar->startButton()->hasFocus());

    ClassifyAllInputs running{.unclassified = 3};
    running.progress = {.done = 0, .total = 3, .running = true};
    // Hiding a focused widget makes Qt pass the focus to the next one in the tab order. The bar
    // has to hand it to Cancel itself, or it would go on down the page.
    bar->setInputs(running);
    QVERIFY(bar->cancelButton()->hasFocus());
    QCOMPARE(page.verticalScrollBar()->value(), 0);

    // Default inputs mean nothing to classify and nothing running, so the whole bar hides and no
    // button in it can keep the focus.
    bar->setInputs({});
    QVERIFY(!bar->isVisible());
    QVERIFY(!below->hasFocus());
    QCOMPARE(page.verticalScrollBar()->value(), 0);
  }

  // Each row is one window width; the test below runs once for each.
  void gridHasThreeSquareColumns_data() {
    QTest::addColumn<int>("width");
    QTest::newRow("wide") << 1080;
    QTest::newRow("narrow") << 430;
    QTest::newRow("tiny") << 120;
  }
  void gridHasThreeSquareColumns() {
    QFETCH(int, width);
    std::vector<StatData> stats;
    for (const char* label : {"Notes", "Sadness", "Joy", "Love", "Anger", "Fear", "Surprise"}) stats.emplace_back(label, 7);
    // Built straight from its figures, with no store or shell, so only the layout is under test.
    DashboardScreen dashboard(stats);
    dashboard.resize(width, 400);
    dashboard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dashboard));
    // The columns fill the viewport, not the widget, because a vertical scroll bar may take part
    // of the width.
    const int viewportWidth = dashboard.viewport()->width();
    const auto& tiles = dashboard.tiles();
    QCOMPARE(int(tiles.size()), 7);
    for (int i = 0; i < 7; ++i) {
      QRect box = tiles[i]->geometry();
      // One pixel of difference is allowed, since a width shared among three columns need not
      // divide evenly.
      QVERIFY2(qAbs(box.width() - box.height()) <= 1, qPrintable(QString("tile %1 is not square").arg(i)));
      // Each tile is measured from the first tile of the row above: for tile 4, (4 / 3) * 3 - 3
      // gives tile 0, and for tile 6 it gives tile 3. QRect::bottom() is the last pixel inside,
      // hence the + 1 before the gap.
      QCOMPARE(box.top(), (i / 3) == 0 ? 0 : tiles[(i / 3) * 3 - 3]->geometry().bottom() + 1 + DashboardScreen::kGap);
      if (i % 3 == 0) QCOMPARE(box.left(), 0);
      if (i % 3 > 0) QCOMPARE(box.left(), tiles[i - 1]->geometry().right() + 1 + DashboardScreen::kGap);
      if (i % 3 == 2) QCOMPARE(box.right(), viewportWidth - 1);
      QCOMPARE(tiles[i]->labelText()->fittedPixelSize(), 12);
      const int countSize = tiles[i]->countText()->fittedPixelSize();
      QVERIFY(countSize >= 12 && countSize <= 20);
    }
    QCOMPARE(tiles[6]->geometry().left(), 0);  // "Surprise" alone on the third row
    // Only the narrowest case may shrink the number; at the other widths it must keep its full 20
    // pixels.
    QVERIFY(tiles[0]->countText()->fittedPixelSize() == 20 || width < 200);
  }

  // An expected size of -1 stands for "somewhere between the limits", because the exact size
  // depends on the font installed.
  void textShrinksToFitButNotBelowTwelve_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("expected");
    QTest::newRow("fits") << "42" << 200 << 20;
    QTest::newRow("shrinks") << "1234567890" << 110 << -1;
    QTest::newRow("floor") << "1234567890123456" << 20 << 12;
  }
  void textShrinksToFitButNotBelowTwelve() {
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(int, expected);
    // 20 is the size it starts from and 12 the smallest it may take, whatever the width.
    FittedText line(text, 20, 12);
    line.resize(width, 30);
    const int size = line.fittedPixelSize();
    if (expected > 0) {
      QCOMPARE(size, expected);
    } else {
      QVERIFY(size > 12 && size < 20);
      // Measures the text again in the chosen size, so the test proves that it fits and not merely
      // that it got smaller. The floor case is left out of this: there the text stays at 12 even
      // if it is too wide.
      QFont f = line.font();
      f.setPixelSize(size);
      QVERIFY(QFontMetrics(f).horizontalAdvance(text) <= width);
    }
  }
};

// Supplies main() with a QApplication. The .moc file below is needed because the Q_OBJECT class is
// defined in a .cpp file.
QTEST_MAIN(DashboardTest)
#include "dashboard_test.moc"
