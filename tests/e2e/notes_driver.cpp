// SPDX-License-Identifier: GPL-3.0-or-later
// Drives the real program from inside, as a user would, through accessible
// names only. Loaded with LD_PRELOAD by the end-to-end test; the program itself
// knows nothing of it. PENWICK_E2E picks the scenario:
//   classify: open Notes, add a note, type, classify at once, wait, close the window
//   quit:     open Notes, add a note, type, close the window at once
//   mood:     "Classify all", correct the first note's emotion, then type a note and classify it at once
//   dashboard-shots: screenshots of the dashboard at three sizes after "Classify all"
//   journal:  search "lighthouse" (3 notes), delete the first match, Undo, Ctrl+N and type
//   journal-shots: the notes page at the default size, searching with the filters open, a note deleted
//   first-start: an empty journal: "Import a journal" opens Import, "Write your
//             first entry" a new note to type into; F1 lists the shortcuts
//   by-day:   the calendar narrows the list to a day (keys only), "New entry for
//             this day" writes on it, its chip clears it; a note's "Entry date" moved
//   titles-tags: a title typed and searched, tags typed, shown under the note,
//             chosen there, counted among the filters
//   diary-shots: the calendar with a day chosen, a titled and tagged note, wide and narrow
//   shots:    screenshots of the notes page into $PENWICK_SHOTS (wide with a note
//             open, narrow with the note page, the list with nothing open)
//   sigterm:  add a note, type, tell the test (which sends SIGTERM) and wait
//   sigterm-locked: the same while the test holds the journal's write lock
//   recovered: wait for the notice of text put back from the last session, close
//   add-locked: Ctrl+N while the test holds the lock: the notice, then the note once it goes
//   huge-note: open the only note (one 10 MB word), say so, close
//   keys-delete: arrow keys open the note they rest on, Delete takes what the
//             pane shows and the keyboard goes to the next row, even when the
//             Undo notice it sat on goes; "Recently deleted": Restore, Delete
//             now, Empty
//   other-writer: the open note imported anew by penwick-cli shows the new
//             text; an edit waiting while another program changes the note is
//             kept beside it
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QTextEdit>
#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QMessageBox>
#include <QTextEdit>
#include <QScreen>
#include <QWheelEvent>
#include <QApplication>
#include <QFile>
#include <QTimer>
#include <QWidget>
#include <QtTest>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

// A visible widget of type T with this accessible name (a dashboard tile and a
// sidebar item may share one).
template <class T = QWidget>
T* visibleNamed(const QString& name) {
  for (QWidget* w : QApplication::allWidgets())
    if (auto* t = qobject_cast<T*>(w); t && w->isVisible() && w->accessibleName() == name) return t;
  return nullptr;
}

struct Step {
  const char* what;
  std::function<bool()> run;  // true when done; retried until then
};

class Driver : public QObject {
 public:
  explicit Driver(std::vector<Step> steps) : _steps(std::move(steps)) {
    _clock.start();
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &Driver::tick);
    timer->start(50);
  }

 private:
  void tick() {
    if (_next >= _steps.size()) return;
    if (_clock.elapsed() > 30000) {
      std::fprintf(stderr, "driver: stuck at \"%s\"; visible:", _steps[_next].what);
      for (QWidget* w : QApplication::allWidgets())
        if (w->isVisible() && !w->accessibleName().isEmpty())
          std::fprintf(stderr, " [%s %s]", w->metaObject()->className(), qPrintable(w->accessibleName()));
      std::fprintf(stderr, "\n");
      std::exit(3);
    }
    if (_steps[_next].run()) ++_next;
  }

  std::vector<Step> _steps;
  size_t _next = 0;
  QElapsedTimer _clock;
};

Step click(const char* name) {
  return {name, [name] {
            auto* button = visibleNamed<QAbstractButton>(name);
            if (!button) return false;
            QTest::mouseClick(button, Qt::LeftButton);
            return true;
          }};
}

Step type(const char* text) {
  return {"type", [text] {
            QWidget* editor = visibleNamed("Note text");
            if (!editor) return false;
            QTest::keyClicks(editor, QString::fromUtf8(text));
            return true;
          }};
}

Step wait(int ms) {
  auto since = std::make_shared<QElapsedTimer>();
  return {"wait", [since, ms] {
            if (!since->isValid()) since->start();
            return since->elapsed() >= ms;
          }};
}

Step closeWindow() {
  return {"close", [] {
            for (QWidget* w : QApplication::topLevelWidgets())
              if (w->isVisible()) w->close();
            return true;
          }};
}

QWidget* mainWindow() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible()) return w;
  return nullptr;
}

// When a row was last clicked.
QElapsedTimer rowClicked;

Step clickRow(int row) {
  return {"row", [row] {
            auto* list = visibleNamed<QListView>("Entries");
            if (!list || list->model()->rowCount() <= row) return false;
            rowClicked.start();
            QRect r = list->visualRect(list->model()->index(row, 0));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
            return true;
          }};
}

Step pull() {
  return {"pull", [] {
            auto* list = visibleNamed<QListView>("Entries");
            if (!list) return false;
            QWidget* viewport = list->viewport();
            QPoint at = viewport->rect().center();
            for (int i = 0; i < 2; ++i) {
              QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                                Qt::NoModifier, Qt::NoScrollPhase, false);
              QApplication::sendEvent(viewport, &wheel);
            }
            return true;
          }};
}

Step resize(int width, int height) {
  return {"resize", [width, height] {
            if (QWidget* w = mainWindow()) w->resize(width, height);
            return true;
          }};
}

Step shoot(const char* name) {
  return {name, [name] {
            // What the display shows, not what the widgets think they drew.
            QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
            shot.save(QString::fromLocal8Bit(qgetenv("PENWICK_SHOTS")) + "/" + name + ".png");
            return true;
          }};
}

// Hand-shakes with the test through files in $PENWICK_E2E_DIR.
QString handshake(const char* name) { return QString::fromLocal8Bit(qgetenv("PENWICK_E2E_DIR")) + "/" + name; }

Step waitForFile(const char* name) {
  return {name, [name] { return QFile::exists(handshake(name)); }};
}

Step touch(const char* name) {
  return {name, [name] {
            QFile f(handshake(name));
            return f.open(QIODevice::WriteOnly);
          }};
}

// Waits until a notice starting with `prefix` is on display (or, with
// shown = false, until none is).
Step notice(const char* prefix, bool shown) {
  return {prefix, [prefix, shown] {
            bool seen = false;
            for (QWidget* w : QApplication::allWidgets())
              seen = seen || (w->isVisible() && w->accessibleName().startsWith(QString::fromUtf8(prefix)));
            return seen == shown;
          }};
}

// A visible button whose accessible name begins with `prefix`.
QAbstractButton* visibleStartingWith(const QString& prefix) {
  for (QWidget* w : QApplication::allWidgets())
    if (auto* b = qobject_cast<QAbstractButton*>(w); b && w->isVisible() && w->accessibleName().startsWith(prefix))
      return b;
  return nullptr;
}

Step clickStartingWith(const char* prefix) {
  return {prefix, [prefix] {
            auto* button = visibleStartingWith(prefix);
            if (!button) return false;
            std::fprintf(stderr, "driver: pressed \"%s\"\n", qPrintable(button->accessibleName()));
            QTest::mouseClick(button, Qt::LeftButton);
            return true;
          }};
}

// Done once "Classify all" has run: neither its button nor its Cancel is shown.
Step waitClassifiedAll() {
  return {"Classify all to end", [] { return !visibleNamed("Cancel") && !visibleStartingWith("Classify all"); }};
}

// Prints the dashboard's counts as "tiles TAG: Notes=N Sadness=N …".
Step printTiles(const char* tag) {
  return {"tiles", [tag] {
            std::string line = std::string("tiles ") + tag + ":";
            int found = 0;
            for (QWidget* w : QApplication::allWidgets())
              if (w->isVisible() && QString(w->metaObject()->className()) == "penwick::DashboardTile") {
                line += " " + w->accessibleName().toStdString() + "=" + w->accessibleDescription().toStdString();
                ++found;
              }
            if (found != 7) return false;
            std::fprintf(stderr, "%s\n", line.c_str());
            return true;
          }};
}

// Sets the open note's emotion to another one than it shows, with the keyboard,
// and prints "corrected: FROM -> TO".
Step correctEmotion() {
  return {"Correct emotion", [] {
            auto* box = visibleNamed<QComboBox>("Correct emotion");
            QWidget* shown = nullptr;
            for (QWidget* w : QApplication::allWidgets())
              if (w->isVisible() && w->accessibleName().startsWith("Emotion: ")) shown = w;
            if (!box || !shown || !box->isEnabled()) return false;
            QString from = shown->accessibleName().mid(9).section(' ', 0, 0);
            QString to = from == "Surprise" ? "Fear" : "Surprise";
            box->setFocus();
            const int target = box->findText(to);
            while (box->currentIndex() != target)
              QTest::keyClick(box, box->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
            std::fprintf(stderr, "corrected: %s -> %s\n", qPrintable(from.toLower()), qPrintable(to.toLower()));
            return true;
          }};
}

Step typeInto(const char* name, const char* text) {
  return {name, [name, text] {
            QWidget* field = visibleNamed(name);
            if (!field) return false;
            field->setFocus();
            QTest::keyClicks(field, QString::fromUtf8(text));
            return true;
          }};
}

Step expectRows(int rows) {
  return {"rows", [rows] {
            auto* list = visibleNamed<QListView>("Entries");
            if (!list || list->model()->rowCount() != rows) return false;
            std::printf("list rows: %d\n", rows);
            return true;
          }};
}

// Prints how many stored notes hold `word`, read from the database file itself.
Step countStored(const char* word) {
  return {"count", [word] {
            QString path = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + "/penwick/Penwick.dev/default.sqlite";
            sqlite3* db = nullptr;
            sqlite3_open_v2(path.toLocal8Bit().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
            sqlite3_stmt* s = nullptr;
            sqlite3_prepare_v2(db, "SELECT count(*) FROM Note WHERE instr(text, ?1) > 0", -1, &s, nullptr);
            sqlite3_bind_text(s, 1, word, -1, SQLITE_STATIC);
            int n = s && sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
            sqlite3_finalize(s);
            sqlite3_close(db);
            std::printf("stored with %s: %d\n", word, n);
            return true;
          }};
}

// Waits until the open note's editor holds `size` characters, and prints how
// long that took from the click on its row.
Step editorHolds(int size) {
  return {"editor holds the note", [size] {
            auto* editor = visibleNamed<QTextEdit>("Note text");
            if (!editor || editor->document()->characterCount() < size) return false;
            std::printf("note open after %lld ms\n", static_cast<long long>(rowClicked.elapsed()));
            return true;
          }};
}

Step shortcut(QKeyCombination keys) {
  return {"shortcut", [keys] {
            QWidget* w = mainWindow();
            if (!w) return false;
            w->activateWindow();
            QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : w;
            QTest::keyClick(target, keys.key(), keys.keyboardModifiers());
            return true;
          }};
}

// Waits until a widget with this accessible name (or, for labels, text) is
// shown, or with shown = false until none is, and says so.
Step expectShown(const char* name, bool shown) {
  return {name, [name, shown] {
            bool seen = false;
            for (QWidget* w : QApplication::allWidgets()) {
              if (!w->isVisible()) continue;
              auto* label = qobject_cast<QLabel*>(w);
              seen = seen || w->accessibleName() == name || (label && label->text() == QString::fromUtf8(name));
            }
            if (seen != shown) return false;
            std::printf("%s: %s\n", shown ? "shown" : "not shown", name);
            return true;
          }};
}

// Gives the keyboard to the widget with this accessible name and presses keys there.
Step keysTo(const char* name, std::vector<QKeyCombination> keys) {
  return {name, [name, keys] {
            QWidget* w = visibleNamed(name);
            if (!w) return false;
            w->setFocus(Qt::TabFocusReason);
            // A calendar takes its keys in the grid of days it hands the focus to.
            QWidget* target = w->focusProxy() ? w->focusProxy() : w;
            for (QKeyCombination k : keys) QTest::keyClick(target, k.key(), k.keyboardModifiers());
            return true;
          }};
}

// Says what the open note shows: its date, title and text.
Step printOpenNote(const char* tag) {
  return {"open note", [tag] {
            auto* date = visibleNamed<QDateTimeEdit>("Entry date");
            auto* title = visibleNamed<QLineEdit>("Title");
            auto* text = visibleNamed<QTextEdit>("Note text");
            if (!date || !title || !text) return false;
            std::printf("%s: date=%s | title=%s | text=%s\n", tag, qPrintable(date->text()), qPrintable(title->text()),
                        qPrintable(text->toPlainText()));
            return true;
          }};
}

Step printCalendarMonth(const char* tag) {
  return {"calendar month", [tag] {
            auto* calendar = visibleNamed<QCalendarWidget>("Calendar");
            if (!calendar) return false;
            std::printf("%s: %d-%02d\n", tag, calendar->yearShown(), calendar->monthShown());
            return true;
          }};
}

// Types where the keyboard is, and says where that was.
Step typeFocused(const char* text) {
  return {"type here", [text] {
            QWidget* focus = QApplication::focusWidget();
            if (!focus) return false;
            std::printf("typing into: %s\n", qPrintable(focus->accessibleName()));
            QTest::keyClicks(focus, QString::fromUtf8(text));
            return true;
          }};
}

// Says where the keyboard is.
Step printFocus(const char* tag) {
  return {"focus", [tag] {
            QWidget* focus = QApplication::focusWidget();
            std::printf("%s: focus on %s\n", tag, focus ? qPrintable(focus->accessibleName()) : "nothing");
            return true;
          }};
}

// Waits until the open note's editor shows `text` whole.
Step editorShows(const char* text) {
  return {text, [text] {
            auto* editor = visibleNamed<QTextEdit>("Note text");
            if (!editor || editor->toPlainText() != QString::fromUtf8(text)) return false;
            std::printf("editor shows: %s\n", text);
            return true;
          }};
}

// Types at the end of the open note's text.
Step typeAtEnd(const char* text) {
  return {"type at end", [text] {
            auto* editor = visibleNamed<QTextEdit>("Note text");
            if (!editor) return false;
            editor->setFocus();
            editor->moveCursor(QTextCursor::End);
            QTest::keyClicks(editor, QString::fromUtf8(text));
            return true;
          }};
}

// Presses a button once this step has returned: one that opens a window of
// its own (a question) would otherwise run the steps inside its wait.
Step clickLater(const char* name) {
  return {name, [name] {
            auto* button = visibleNamed<QAbstractButton>(name);
            if (!button || !button->isEnabled()) return false;
            QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
            return true;
          }};
}

// Presses `name` in the question box on display.
Step answer(const char* name) {
  return {name, [name] {
            for (QWidget* w : QApplication::topLevelWidgets())
              if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                for (auto* b : box->findChildren<QAbstractButton*>())
                  if (b->accessibleName() == name) {
                    std::printf("asked: %s\n", qPrintable(box->text()));
                    QMetaObject::invokeMethod(b, "click", Qt::QueuedConnection);
                    return true;
                  }
            return false;
          }};
}

// Waits until "Recently deleted" lists `rows` notes, and says so.
Step deletedRows(int rows) {
  return {"Deleted entries", [rows] {
            auto* list = visibleNamed<QListWidget>("Deleted entries");
            const int shown = list ? list->count() : 0;
            if (shown != rows || (rows == 0 && !visibleNamed("Recently deleted"))) return false;
            std::printf("recently deleted: %d\n", rows);
            return true;
          }};
}

void start() {
  std::string scenario = std::getenv("PENWICK_E2E") ? std::getenv("PENWICK_E2E") : "";
  std::vector<Step> steps{click("Notes"), click("Add note")};
  if (scenario == "classify") {
    // Classify pressed at once: the text is still waiting in the save delay.
    for (Step s : {type("I am so happy today"), click("Classify"), wait(3000), closeWindow()})
      steps.push_back(std::move(s));
  } else if (scenario == "shots") {
    steps = {resize(1280, 800), wait(500),  click("Notes"), wait(500),         clickRow(2),
             wait(700),         shoot("wide_selected"),     resize(560, 800), wait(1000),
             shoot("narrow_page"), click("Close"),           wait(500),         resize(1280, 800),
             wait(700),         shoot("list_icons"),        pull(),            wait(150),
             shoot("refreshing"), closeWindow()};
  } else if (scenario == "journal-shots") {
    steps = {wait(500), click("Notes"), wait(500), shoot("journal_default"), typeInto("Search notes", "lighthouse"),
             wait(300), click("Filters"), wait(300), shoot("journal_search"), clickRow(0), wait(500),
             click("Delete note"), wait(300), shoot("journal_deleted"), closeWindow()};
  } else if (scenario == "locked") {
    // The test holds the journal's write lock from another process meanwhile.
    for (Step s : {wait(700), touch("added"), waitForFile("locked"), type("typed while locked, exactly"),
                   notice("Not saved yet: the journal is locked by another program", true), touch("typed"),
                   notice("Not saved yet", false), closeWindow()})
      steps.push_back(std::move(s));
  } else if (scenario == "mood") {
    // Over a journal of imported notes: classify them all, correct one, then
    // type a new note and classify it at once.
    steps = {click("Home"), clickStartingWith("Classify all"), waitClassifiedAll(), wait(300), printTiles("classified"),
             click("Notes"), clickRow(0), wait(300), correctEmotion(), wait(300), click("Home"), wait(300),
             printTiles("corrected"), click("Notes"), click("Add note"), type("I am so happy today"),
             click("Classify"), wait(3000), closeWindow()};
  } else if (scenario == "dashboard-shots") {
    steps = {resize(1100, 760), click("Home"), clickStartingWith("Classify all"), wait(400), shoot("dashboard_running"),
             waitClassifiedAll(), wait(500), shoot("dashboard_1100x760"), resize(1400, 900), wait(700),
             shoot("dashboard_1400x900"), resize(500, 800), wait(1000), shoot("dashboard_500x800"),
             resize(1100, 760), wait(500), click("Notes"), clickRow(0), wait(700), shoot("notes_classified"),
             closeWindow()};
  } else if (scenario == "journal") {
    steps = {click("Notes"),
             expectRows(50),
             typeInto("Search notes", "lighthouse"),
             expectRows(3),
             clickRow(0),
             click("Delete note"),
             expectRows(2),
             countStored("Lighthouse"),
             click("Undo"),
             expectRows(3),
             countStored("Lighthouse"),
             shortcut(Qt::CTRL | Qt::Key_N),
             wait(200),
             typeFocused("typed after Ctrl+N"),
             wait(1000),
             closeWindow()};
  } else if (scenario == "sigterm") {
    for (Step s : {type("typed, then a logout"), touch("typed"), wait(20000)}) steps.push_back(std::move(s));
  } else if (scenario == "sigterm-locked") {
    for (Step s : {wait(700), touch("added"), waitForFile("locked"), type("typed while locked, then a logout"),
                   notice("Not saved yet: the journal is locked by another program", true), touch("typed"),
                   wait(20000)})
      steps.push_back(std::move(s));
  } else if (scenario == "recovered") {
    steps = {notice("Text that could not be saved when Penwick last closed was put back", true), touch("seen"),
             click("Dismiss"), notice("Text that could not be saved", false), closeWindow()};
  } else if (scenario == "add-locked") {
    steps = {click("Notes"), touch("ready"), waitForFile("locked"), shortcut(Qt::CTRL | Qt::Key_N),
             notice("Not added yet: the journal is locked by another program", true), touch("refused"),
             notice("Not added yet", false), typeFocused("added once the lock went"), wait(1000), closeWindow()};
  } else if (scenario == "keys-delete") {
    // Five notes, "note 1" newest.
    steps = {resize(1280, 800),
             click("Notes"),
             expectRows(5),
             clickRow(0),
             editorShows("note 1"),
             keysTo("Entries", {Qt::Key_Down}),
             editorShows("note 2"),
             keysTo("Entries", {Qt::Key_Down, Qt::Key_Down}),
             editorShows("note 4"),
             keysTo("Entries", {Qt::Key_Up}),
             editorShows("note 3"),
             keysTo("Entries", {Qt::Key_Delete}),
             expectRows(4),
             editorShows("note 4"),
             printFocus("after Delete"),
             // Sitting on Undo until the notice goes: the keyboard comes back to the list.
             keysTo("Undo", {}),
             printFocus("on the notice"),
             notice("Undo", false),
             printFocus("notice gone"),
             click("Recently deleted"),
             deletedRows(1),
             click("Restore"),
             deletedRows(0),
             click("Close"),
             expectRows(5),
             clickRow(0),
             editorShows("note 1"),
             keysTo("Entries", {Qt::Key_Delete}),
             expectRows(4),
             keysTo("Entries", {Qt::Key_Delete}),
             expectRows(3),
             keysTo("Entries", {Qt::Key_Delete}),
             expectRows(2),
             click("Recently deleted"),
             deletedRows(3),
             click("Delete now"),
             deletedRows(2),
             clickLater("Empty"),
             answer("Empty"),
             deletedRows(0),
             click("Close"),
             expectRows(2),
             closeWindow()};
  } else if (scenario == "other-writer") {
    // The test's journal holds a1 "hello world"; it imports a newer a1 with
    // penwick-cli while the note is open, then later changes it itself while
    // an edit waits behind its lock.
    steps = {click("Notes"),
             clickRow(0),
             editorShows("hello world"),
             touch("opened"),
             waitForFile("imported"),
             editorShows("IMPORTED NEWER TEXT"),
             typeAtEnd(" edited"),
             wait(1200),
             printOpenNote("after the edit"),
             touch("edited"),
             waitForFile("locked"),
             typeAtEnd(" more"),
             notice("Not saved yet", true),
             touch("pending"),
             notice("\u201C", true),
             editorShows("IMPORTED NEWER TEXT edited more"),
             typeAtEnd(" and on"),
             wait(1200),
             touch("kept"),
             closeWindow()};
  } else if (scenario == "huge-note") {
    steps = {click("Notes"), clickRow(0), editorHolds(10 << 20), wait(300), closeWindow()};
  } else if (scenario == "first-start") {
    steps = {wait(300),
             expectShown("Select an entry, or press Ctrl+N to write a new one", false),
             click("Import a journal"),
             expectShown("Select DayOne CSV", true),
             click("Home"),
             click("Write your first entry"),
             wait(300),
             typeFocused("my first entry"),
             wait(700),
             shortcut(Qt::Key_F1),
             expectShown("Keyboard shortcuts", true),
             shortcut(Qt::Key_Escape),
             click("Done"),
             expectShown("Select an entry, or press Ctrl+N to write a new one", true),
             closeWindow()};
  } else if (scenario == "by-day") {
    // The test's journal: two notes three days ago, one yesterday, one ten days ago.
    steps = {click("Notes"),
             expectRows(4),
             printCalendarMonth("month"),
             keysTo("Calendar", {Qt::Key_PageUp}),
             printCalendarMonth("after Page Up"),
             keysTo("Calendar", {Qt::Key_PageDown}),
             printCalendarMonth("after Page Down"),
             // From today, three days back, and Enter chooses the day.
             keysTo("Calendar", {Qt::Key_Left, Qt::Key_Left, Qt::Key_Left, Qt::Key_Return}),
             expectRows(2),
             notice("Day filter: ", true),
             click("New entry for this day"),
             wait(300),
             typeFocused("written for that day"),
             wait(800),
             printOpenNote("new"),
             expectRows(3),
             clickStartingWith("Day filter: "),
             expectRows(5),
             // The newest note, moved a day back by keyboard: it stays open.
             clickRow(0),
             wait(300),
             printOpenNote("before"),
             keysTo("Entry date", {Qt::Key_Down, Qt::Key_Return}),
             wait(500),
             printOpenNote("after"),
             closeWindow()};
  } else if (scenario == "titles-tags") {
    steps = {click("Notes"),
             clickRow(0),
             wait(300),
             typeInto("Title", "Harbour day"),
             keysTo("Note text", {Qt::CTRL | Qt::Key_End}),
             typeFocused(" #sea #Walk"),
             wait(800),
             expectShown("Tag walk", true),
             click("Tag sea"),
             expectRows(2),
             notice("Tag filter: #sea", true),
             click("Filters"),
             expectShown("Tag sea, 2 entries", true),
             expectShown("Tag walk, 1 entry", true),
             clickStartingWith("Tag filter: "),
             typeInto("Search notes", "harbour"),
             expectRows(1),
             printOpenNote("open"),
             closeWindow()};
  } else if (scenario == "diary-shots") {
    // Over the sample journal: its fifth row carries a tag.
    steps = {resize(1280, 800), click("Notes"), wait(500),
             keysTo("Calendar", {Qt::Key_Left, Qt::Key_Return}), wait(500), clickRow(0), wait(500),
             shoot("calendar_day_wide"), clickStartingWith("Day filter: "), wait(300), clickRow(4), wait(500),
             typeInto("Title", "The garden plan"), click("Filters"), wait(800), shoot("tagged_note_wide"),
             resize(560, 800), wait(1000), shoot("tagged_note_narrow"), click("Close"), wait(500),
             click("Show calendar"), wait(300), keysTo("Calendar", {Qt::Key_Left, Qt::Key_Return}), wait(500),
             shoot("calendar_day_narrow"), closeWindow()};
  } else if (scenario == "quit") {
    for (Step s : {type("typed just before closing"), closeWindow()}) steps.push_back(std::move(s));
  } else {
    return;
  }
  // Runs once the event loop does, after start-up has built the window.
  QTimer::singleShot(0, [steps = std::move(steps)] { new Driver(steps); });
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(start)
