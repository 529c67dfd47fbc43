// Drives the real program from inside, as a user would, through accessible
// names only. Loaded with LD_PRELOAD by the end-to-end test; the program itself
// knows nothing of it. PENWICK_E2E picks the scenario:
//   classify: open Notes, add a note, type, classify at once, wait, close the window
//   quit:     open Notes, add a note, type, close the window at once
//   mood:     "Classify all", correct the first note's emotion, then type a note and classify it at once
//   dashboard-shots: screenshots of the dashboard at three sizes after "Classify all"
//   shots:    screenshots of the notes page into $PENWICK_SHOTS (wide with a note
//             open, narrow with the note page, the list with nothing open)
#include <QAbstractButton>
#include <QComboBox>
#include <QListView>
#include <QScreen>
#include <QWheelEvent>
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <QtTest>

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

Step clickRow(int row) {
  return {"row", [row] {
            auto* list = visibleNamed<QListView>("Entries");
            if (!list || list->model()->rowCount() <= row) return false;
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

// Done once no visible widget has this accessible name (after one has been seen).
Step waitGone(const char* name) {
  auto seen = std::make_shared<bool>(false);
  return {name, [name, seen] {
            bool visible = visibleNamed(name) != nullptr;
            *seen = *seen || visible;
            return *seen && !visible;
          }};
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
  } else if (scenario == "mood") {
    // Over a journal of imported notes: classify them all, correct one, then
    // type a new note and classify it at once.
    steps = {clickStartingWith("Classify all"), waitGone("Cancel"), wait(300), printTiles("classified"),
             click("Notes"), clickRow(0), wait(300), correctEmotion(), wait(300), click("Home"), wait(300),
             printTiles("corrected"), click("Notes"), click("Add note"), type("I am so happy today"),
             click("Classify"), wait(3000), closeWindow()};
  } else if (scenario == "dashboard-shots") {
    steps = {resize(1100, 760), clickStartingWith("Classify all"), wait(400), shoot("dashboard_running"),
             waitGone("Cancel"), wait(500), shoot("dashboard_1100x760"), resize(1400, 900), wait(700),
             shoot("dashboard_1400x900"), resize(500, 800), wait(1000), shoot("dashboard_500x800"),
             resize(1100, 760), wait(500), click("Notes"), clickRow(0), wait(700), shoot("notes_classified"),
             closeWindow()};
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
