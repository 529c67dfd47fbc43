// SPDX-License-Identifier: GPL-3.0-or-later
// The window shell: layouts for wide and narrow windows, the sidebar, the
// drawer, page switching and focus release.
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

#include "app.h"
#include "components/notes/notes_list.h"
#include "components/notes/search_bar.h"
#include "components/shell/sidebar.h"
#include "penwick.h"
#include "store_scope.h"
#include "test_support.h"
#include "views/dashboard_screen.h"
#include "views/home_screen.h"
#include "views/notes_screen.h"
#include <QComboBox>
#include <QListView>

using namespace penwick;

class ShellTest : public QObject {
  Q_OBJECT

  std::unique_ptr<testing::TempDataHome> _home;
  std::unique_ptr<StoreScope> _scope;
  // The window holds a raw pointer to the scope, and the scope works inside the temporary data
  // folder, so they are built in the order of declaration and torn down in reverse.
  std::unique_ptr<Penwick> _root;

  PenwickApp* app() const { return _root->app(); }
  SidebarController* controller() const { return app()->sidebarController(); }

  // Resizes first, so that the first show already happens at the wanted size. Later calls in the
  // same test only resize the visible window. A failed check in here returns from this helper
  // alone; the calling test goes on, though it is recorded as failed.
  void showAt(int width, int height = 700) {
    _root->resize(width, height);
    if (!_root->isVisible()) {
      _root->show();
      QVERIFY(QTest::qWaitForWindowExposed(_root.get()));
    }
    // The app widget gets its width from the window's layout, which may run later than the resize,
    // so this waits until both agree.
    QTRY_COMPARE(app()->width(), width);
  }

 private slots:
  // Qt Test runs this before each test function and before each data row, so no selection, sidebar
  // state or note carries over from one to the next.
  void init() {
    _home = std::make_unique<testing::TempDataHome>();
    _scope = std::make_unique<StoreScope>();
    _root = std::make_unique<Penwick>(StartupValues{}, _scope.get());
  }

  void cleanup() {
    // The window goes first, while the scope it points to is still alive, and the data folder goes
    // last, once nothing uses it any more.
    _root.reset();
    _scope.reset();
    _home.reset();
  }

  void startShowsDashboardWithExtendedSidebar() {
    showAt(1000);
    QCOMPARE(_root->windowTitle(), QString("Penwick"));
    QCOMPARE(QLocale().name(), QString("en_US"));
    QCOMPARE(app()->homeScreen()->pageIndex(), 0);
    QVERIFY(qobject_cast<DashboardScreen*>(app()->homeScreen()->page()));
    QVERIFY(app()->sidebar()->isVisible());
    QCOMPARE(app()->sidebar()->width(), Sidebar::kExtendedWidth);
    QVERIFY(app()->sidebar()->item(0)->isSelected());
    QVERIFY(app()->sidebar()->item(0)->labelShown());
    QVERIFY(!app()->header()->isVisible());
    QVERIFY(!app()->drawer()->isVisible());
  }

  void narrowWindowSwapsSidebarForHeader() {
    showAt(1000);
    // Leave a state behind that the narrow layout must not lose.
    QTest::mouseClick(app()->sidebar()->toggleButton(), Qt::LeftButton);
    QTRY_COMPARE(app()->sidebar()->width(), Sidebar::kCollapsedWidth);
    QTest::mouseClick(app()->sidebar()->item(2), Qt::LeftButton);
    // Kept to compare identity at the end: an equal index would not show whether the page had been
    // rebuilt on the way.
    QWidget* page = app()->homeScreen()->page();

    // The two widths sit on either side of the limit: 599 is still small, while 600 already gets
    // the wide layout.
    showAt(599);
    QVERIFY(app()->isSmallScreen());
    QVERIFY(app()->header()->isVisible());
    QCOMPARE(app()->header()->title(), QString("Import"));
    QVERIFY(!app()->sidebar()->isVisible());
    QCOMPARE(app()->homeScreen()->pageIndex(), 2);
    QVERIFY(app()->homeScreen()->isSmallScreen());

    showAt(600);
    QVERIFY(!app()->isSmallScreen());
    QVERIFY(!app()->header()->isVisible());
    QVERIFY(app()->sidebar()->isVisible());
    // The rail comes back collapsed, as it was left, and not at the extended width it starts with.
    QCOMPARE(app()->sidebar()->width(), Sidebar::kCollapsedWidth);
    QVERIFY(!app()->sidebar()->item(0)->labelShown());
    QVERIFY(app()->sidebar()->item(2)->isSelected());
    QCOMPARE(app()->homeScreen()->pageIndex(), 2);
    // The page itself survives, and with it whatever the user had open there.
    QCOMPARE(app()->homeScreen()->page(), page);
  }

  void narrowStartTitleIsHome() {
    showAt(400);
    QCOMPARE(app()->header()->title(), QString("Home"));
    QCOMPARE(app()->homeScreen()->pageIndex(), 0);
  }

  void drawerSwitchesPagesAndStaysOpen() {
    showAt(500);
    QVERIFY(!app()->drawer()->isVisible());
    QCOMPARE(app()->header()->menuButton()->accessibleName(), QString("Open menu"));
    QTest::mouseClick(app()->header()->menuButton(), Qt::LeftButton);
    // The open state changes with the click itself, while the panel may need some turns of the
    // event loop to appear. That is why isOpen is checked directly and visibility is waited for.
    QVERIFY(app()->drawer()->isOpen());
    Sidebar* drawerSidebar = app()->drawer()->sidebar();
    QTRY_VERIFY(drawerSidebar->isVisible());
    // Both sidebars share one controller, so a choice made in the drawer also moves the page, the
    // header title and the wide layout's selection.
    QCOMPARE(drawerSidebar->controller(), controller());

    QTest::mouseClick(drawerSidebar->item(1), Qt::LeftButton);
    QCOMPARE(controller()->selectedIndex(), 1);
    QCOMPARE(app()->homeScreen()->pageIndex(), 1);
    QCOMPARE(app()->header()->title(), QString("Notes"));
    QVERIFY(app()->drawer()->isOpen());

    // A click beside the panel closes the drawer.
    QTest::mouseClick(app()->drawer(), Qt::LeftButton, {}, QPoint(450, 300));
    // Closing follows the same pattern as opening: the state is false at once, and the widget
    // hides later.
    QVERIFY(!app()->drawer()->isOpen());
    QTRY_VERIFY(!app()->drawer()->isVisible());
  }

  void onlyHomeIsPrinted_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("printed");
    QTest::newRow("Home") << 0 << "Home\n";
    QTest::newRow("Notes") << 1 << "";
    QTest::newRow("Import") << 2 << "";
  }
  void onlyHomeIsPrinted() {
    QFETCH(int, index);
    QFETCH(QString, printed);
    showAt(1000);
    // This runs before the capture starts, so nothing it might print ends up in the compared text.
    if (index == 0) controller()->selectIndex(1);  // so that choosing Home changes the page
    // Stays -1 if the signal never arrives, which makes the last comparison fail for every row.
    int indexWhenPrinted = -1;
    std::string out;
    {
      // The inner block ends the capture before the comparisons, so that a failure message reaches
      // the real output. The text is therefore copied to `out` while the capture still exists.
      testing::OutputCapture capture;
      // The line must be out before the page changes.
      QMetaObject::Connection c = connect(controller(), &SidebarController::changed, this, [&] {
        std::fflush(stdout);
        indexWhenPrinted = controller()->selectedIndex();
      });
      QTest::mouseClick(app()->sidebar()->item(index), Qt::LeftButton);
      // The controller outlives this function and the lambda refers to its locals, so the
      // connection must not survive the block.
      disconnect(c);
      out = capture.text();
    }
    QCOMPARE(QString::fromStdString(out), printed);
    QCOMPARE(controller()->selectedIndex(), index);
    QCOMPARE(indexWhenPrinted, index);
  }

  void unknownIndexShowsNotFoundPage() {
    showAt(500);
    // The sidebar entries use 0 to 2, so 3 is the first index past the end. The call with -1 below
    // covers the other side.
    controller()->selectIndex(3);
    auto* label = qobject_cast<QLabel*>(app()->homeScreen()->page());
    QVERIFY(label);
    QCOMPARE(label->text(), QString("Not found page"));
    QCOMPARE(label->font().pixelSize(), 46);
    QCOMPARE(label->font().weight(), QFont::ExtraBold);
    QCOMPARE(label->palette().color(QPalette::WindowText), QColor(Qt::white));
    QCOMPARE(app()->header()->title(), QString("Not found page"));
    for (int i = 0; i < 3; ++i) QVERIFY(!app()->drawer()->sidebar()->item(i)->isSelected());
    controller()->selectIndex(-1);
    QCOMPARE(app()->header()->title(), QString("Not found page"));
  }

  void toggleCollapsesAndExtends() {
    showAt(1000);
    Sidebar* sidebar = app()->sidebar();
    QToolButton* toggle = sidebar->toggleButton();
    QCOMPARE(toggle->accessibleName(), QString("Toggle sidebar"));
    // Extended: the arrow sits at the end of the rail.
    QVERIFY(toggle->geometry().center().x() > Sidebar::kExtendedWidth / 2);

    // The controller's state flips at once and the width follows in steps. Right after the click
    // the rail must still be wider than its collapsed size, which shows that the change is
    // animated, and only then does the test wait for the end.
    QTest::mouseClick(toggle, Qt::LeftButton);
    QVERIFY(!controller()->extended());
    QVERIFY(sidebar->width() > Sidebar::kCollapsedWidth);  // still on its way
    QTRY_COMPARE(sidebar->width(), Sidebar::kCollapsedWidth);
    QVERIFY(!sidebar->item(1)->labelShown());
    // mapTo gives the position within the whole sidebar, whichever widget inside it is the
    // button's direct parent.
    QCOMPARE(toggle->mapTo(sidebar, toggle->rect().center()).x(), Sidebar::kCollapsedWidth / 2 - 1);
    // The drawer's sidebar follows the same state.
    QCOMPARE(app()->drawer()->sidebar()->railWidth(), Sidebar::kCollapsedWidth);

    QTest::mouseClick(toggle, Qt::LeftButton);
    QTRY_COMPARE(sidebar->width(), Sidebar::kExtendedWidth);
    QVERIFY(sidebar->item(1)->labelShown());
  }

  void everyControlHasAnAccessibleName() {
    showAt(500);
    QTest::mouseClick(app()->header()->menuButton(), Qt::LeftButton);
    // findChildren ignores visibility, so buttons of the hidden sidebar and of pages already built
    // are checked as well. The message gives the object name and text of the button at fault.
    for (auto* button : _root->findChildren<QAbstractButton*>()) {
      QVERIFY2(!button->accessibleName().isEmpty(), qPrintable(button->objectName() + " " + button->text()));
    }
  }

  void clickOnEmptyAreaEndsEditing_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("keepsFocus");
    QTest::newRow("empty area") << "empty" << false;
    QTest::newRow("label") << "label" << false;
    QTest::newRow("into the editor") << "editor" << true;
    QTest::newRow("a button that takes no focus") << "button" << true;
  }
  void clickOnEmptyAreaEndsEditing() {
    QFETCH(QString, target);
    QFETCH(bool, keepsFocus);
    showAt(1000);
    // A stand-in page with a text field, put where the pages go.
    controller()->selectIndex(7);
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    auto* editor = new QPlainTextEdit(page);
    auto* label = new QLabel("A caption", page);
    auto* button = new QPushButton("Act", page);
    // The button does not take focus by itself, so its row tests the release rule alone: pressing
    // a control must not end the editing, even when the control leaves the focus where it was.
    button->setFocusPolicy(Qt::NoFocus);
    auto* empty = new QWidget(page);
    // An empty widget has no size hint, so without a minimum height the layout could leave nothing
    // to click on.
    empty->setMinimumHeight(100);
    column->addWidget(editor);
    column->addWidget(label);
    column->addWidget(button);
    column->addWidget(empty);
    // Adding the page to the layout also gives it a parent, so it is deleted together with the
    // home screen.
    app()->homeScreen()->layout()->addWidget(page);
    page->show();
    _root->activateWindow();
    // hasFocus() is only true inside the active window, so activation has to be complete before
    // the focus can be checked.
    QVERIFY(QTest::qWaitForWindowActive(_root.get()));
    editor->setFocus();
    QTRY_VERIFY(editor->hasFocus());

    // Clicks land in the middle of the widget. The editor's own row uses the viewport, because
    // that is the child which receives mouse events in a scrolling text widget.
    QWidget* clicked = target == "empty" ? empty : target == "label" ? static_cast<QWidget*>(label)
                       : target == "editor" ? editor->viewport() : button;
    QTest::mouseClick(clicked, Qt::LeftButton);
    QCOMPARE(editor->hasFocus(), keepsFocus);
  }

  void emotionTileOpensTheNotesOfThatEmotion() {
    {
      NotesProvider& store = _scope->read();
      QTRY_VERIFY(store.isOpen());
      Dict result{{"noteId", std::string("x")},      {"emotionLabel", std::string("joy")}, {"emotionScore", 0.9},
                  {"sentimentLabel", std::string("POSITIVE")}, {"sentimentScore", 0.8}};
      // One result is reused and only its emotion changes. The notes become joy, fear, joy, so
      // rows()[0] is a joy whether the list starts with the newest or the oldest. Correcting it
      // leaves two notes that count as fear and one as joy.
      for (const char* label : {"joy", "fear", "joy"}) {
        const Note n = store.addNote();
        set(result, "emotionLabel", std::string(label));
        store.updateNote(n, result);
      }
      store.correctLabels(store.rows()[0].uuid, "fear", std::nullopt);  // a corrected joy counts as fear
    }
    showAt(1000);
    auto* dashboard = qobject_cast<DashboardScreen*>(app()->homeScreen()->page());
    QVERIFY(dashboard);
    // Looks at the current page on each call instead of using `dashboard`, because the test leaves
    // that page and comes back. It may only be called while the dashboard is showing, since the
    // cast gives null on other pages.
    auto tile = [&](const QString& label) {
      for (auto* t : qobject_cast<DashboardScreen*>(app()->homeScreen()->page())->tiles())
        if (t->label() == label) return t;
      return static_cast<DashboardTile*>(nullptr);
    };
    QTRY_COMPARE(tile("Fear")->count(), 2);
    // Null while another page is showing, so waiting for it to become non-null is waiting for the
    // page switch.
    auto notesPage = [&] { return qobject_cast<NotesScreen*>(app()->homeScreen()->page()); };
    // Counts the rows of the model behind the view, that is, the notes left after filtering.
    auto listed = [&] { return notesPage()->list()->view()->model()->rowCount(); };

    // By mouse, then by keyboard; the filter is the notes page's own, shown and clearable there.
    auto emotionBox = [&] { return notesPage()->list()->searchBar()->emotionBox(); };
    QTest::mouseClick(tile("Fear"), Qt::LeftButton);
    QTRY_VERIFY(notesPage());
    QCOMPARE(listed(), 2);
    QTRY_VERIFY(emotionBox()->isVisible());
    QCOMPARE(emotionBox()->currentText(), QString("Fear"));
    for (int row = 0; row < 2; ++row)
      QCOMPARE(notesPage()->list()->view()->model()->index(row, 0).data(NotesListModel::EmotionRole).toString(),
               QString("fear"));
    emotionBox()->setFocus();
    // The Home key selects the first entry of the box, which stands for no filter, so all three
    // notes are listed again.
    QTest::keyClick(emotionBox(), Qt::Key_Home);
    QTRY_COMPARE(listed(), 3);

    QTest::mouseClick(app()->sidebar()->item(0), Qt::LeftButton);
    QTRY_VERIFY(tile("Joy"));
    tile("Joy")->setFocus();
    QTest::keyClick(tile("Joy"), Qt::Key_Space);
    QTRY_VERIFY(notesPage());
    // Of the two notes classified as joy, one was corrected to fear, so a single one remains.
    QCOMPARE(listed(), 1);

    // "Notes" shows them all.
    QTest::mouseClick(app()->sidebar()->item(0), Qt::LeftButton);
    QTRY_VERIFY(tile("Notes"));
    QTest::mouseClick(tile("Notes"), Qt::LeftButton);
    QTRY_VERIFY(notesPage());
    QCOMPARE(listed(), 3);
    // The filter set through the Joy tile must not linger: the box is back at its first entry.
    QCOMPARE(emotionBox()->currentIndex(), 0);
  }
};

QTEST_MAIN(ShellTest)
#include "shell_test.moc"
