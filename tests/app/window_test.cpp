// SPDX-License-Identifier: GPL-3.0-or-later
// The whole window as the user meets it between runs and at the keyboard:
// remembered size, page and sidebar; the shortcuts; Enter on buttons.
#include <QAbstractButton>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QtTest>

#include <memory>

#include "app.h"
#include "components/notes/note_view.h"
#include "components/notes/text_editor.h"
#include "components/shell/keyboard_shortcuts.h"
#include "components/shell/sidebar.h"
#include "shortcuts.h"
#include "penwick.h"
#include "store_scope.h"
#include "test_support.h"
#include "views/home_screen.h"
#include "views/notes_screen.h"
#include "window_settings.h"

using namespace penwick;

// Drives a real window with simulated keys and reads the outcome from its controller, widgets and
// settings file. init() gives each test, and each data row, an empty home folder. start() opens a
// store and a window on it; a second start() in the same test plays the next run of the program,
// since the home stays. press() sends a key to wherever the focus is and lets the events it causes
// run, so most tests call start() first and then press() or act on a widget.
class WindowTest : public QObject {
  Q_OBJECT

  std::unique_ptr<testing::TempDataHome> _home;
  // Owned here and lent to the window as a plain pointer, so it has to outlive `_root`.
  std::unique_ptr<StoreScope> _scope;
  std::unique_ptr<Penwick> _root;

  Penwick* start() {
    // The old window was given a pointer to the old scope, so it must be gone before the next line
    // replaces that scope. On the first call this does nothing.
    _root.reset();
    _scope = std::make_unique<StoreScope>();
    _root = std::make_unique<Penwick>(StartupValues{}, _scope.get());
    _root->show();
    _root->activateWindow();
    // Only an active window has a focus widget, which press() and several tests rely on. The null
    // result makes the caller's QVERIFY(start()) end the test.
    if (!QTest::qWaitForWindowActive(_root.get())) return nullptr;
    QCoreApplication::processEvents();
    return _root.get();
  }
  // Looked up at each call, because a second start() replaces the window; a pointer kept from
  // before would dangle.
  SidebarController* controller() const { return _root->app()->sidebarController(); }
  void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // With no focus anywhere the key goes to the window itself.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : _root.get();
    QTest::keyClick(target, key, modifiers);
    // Handling one event may queue others, such as a focus change, so one pass might not be
    // enough.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }

 private slots:
  void init() { _home = std::make_unique<testing::TempDataHome>(); }
  // Runs after a failed test too. The window goes before the scope it points to, and the home
  // folder last, since closing down may still use it.
  void cleanup() {
    _root.reset();
    _scope.reset();
    _home.reset();
  }

  void sizePlacePageAndSidebarAreRemembered() {
    QVERIFY(start());
    QCOMPARE(_root->size(), QSize(1100, 760));
    _root->setGeometry(40, 30, 900, 640);
    // Read back instead of assumed, as the window system may not grant exactly the place asked
    // for.
    const QRect placed = _root->geometry();
    controller()->selectIndex(2);
    controller()->setExtended(false);
    // The settings file is looked for while the window object still exists, so close() has to
    // write it; leaving that to the destructor would fail here.
    _root->close();
    QVERIFY(QFile::exists(windowSettingsPath()));
    QVERIFY(windowSettingsPath().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));

    QVERIFY(start());
    QCOMPARE(_root->geometry(), placed);
    QCOMPARE(controller()->selectedIndex(), 2);
    // The controller's index and the page on show are checked separately: one could be restored
    // without the other.
    QCOMPARE(_root->app()->homeScreen()->pageIndex(), 2);
    QVERIFY(!controller()->extended());
  }

  void damagedSettingsAreIgnored_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("binary garbage") << QByteArray("\x00\xff\xfe[[[\x01\x02 not settings", 26);
    // The file parses, but its values do not fit: the page is past the last one and `extended` is
    // no boolean.
    QTest::newRow("wrong values") << QByteArray(
        "[window]\ngeometry=@ByteArray(nonsense)\npage=99\n[sidebar]\nextended=perhaps\n");
    // Stands alone so that the lower bound is tested without other damage beside it.
    QTest::newRow("negative page") << QByteArray("[window]\npage=-1\n");
  }
  void damagedSettingsAreIgnored() {
    QFETCH(QByteArray, content);
    // The home is new, and open() does not create missing folders.
    QDir().mkpath(QFileInfo(windowSettingsPath()).path());
    QFile file(windowSettingsPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    QVERIFY(start());
    // The same state as on a first run without settings: default size, first page, sidebar
    // extended.
    QCOMPARE(_root->size(), QSize(1100, 760));
    QCOMPARE(controller()->selectedIndex(), 0);
    QVERIFY(controller()->extended());
    // The next close writes sound settings over it.
    _root->close();
    QVERIFY(start());
    QCOMPARE(controller()->selectedIndex(), 0);
  }

  void ctrlNAddsANoteWithTheCursorInIt() {
    QVERIFY(start());
    QCOMPARE(controller()->selectedIndex(), 0);  // from the dashboard
    press(Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(controller()->selectedIndex(), 1);
    // Fetched after the key press, which changes the page; the cast gives null if another page is
    // showing.
    auto* notes = qobject_cast<NotesScreen*>(_root->app()->homeScreen()->page());
    QVERIFY(notes && notes->noteView());
    QTRY_VERIFY(notes->noteView()->editor()->hasFocus());
    // Typed into whatever has the focus, not into the editor by name, so the text arrives only if
    // the cursor really is there.
    QTest::keyClicks(QApplication::focusWidget(), "typed at once");
    QCOMPARE(notes->noteView()->editor()->toPlainText(), QString("typed at once"));
  }

  void ctrlFGoesToTheSearchAndEscapeClearsIt() {
    QVERIFY(start());
    press(Qt::Key_F, Qt::ControlModifier);
    QLineEdit* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(field);
    QCOMPARE(field->accessibleName(), QString("Search notes"));
    QVERIFY(field->toolTip().contains("Ctrl+F"));
    QTest::keyClicks(field, "rain");
    // The filter has to follow the typing without a press of Enter, and below it has to be emptied
    // together with the field.
    QCOMPARE(controller()->notesFilter().query, std::string("rain"));
    press(Qt::Key_Escape);
    QCOMPARE(field->text(), QString());
    QCOMPARE(controller()->notesFilter().query, std::string());
  }

  void enterAndSpacePressTheFocusedButton_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
    QTest::newRow("Space") << int(Qt::Key_Space);
  }
  void enterAndSpacePressTheFocusedButton() {
    QFETCH(int, key);
    QVERIFY(start());
    // The sidebar's Notes item, reached by keyboard.
    QAbstractButton* notes = _root->app()->sidebar()->item(1);
    notes->setFocus(Qt::TabFocusReason);
    // The keypad's Enter comes with KeypadModifier on a real keyboard, so it is sent that way
    // here. The page was 0 before, so index 1 can only come from the press.
    QTest::keyClick(notes, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    QTRY_COMPARE(controller()->selectedIndex(), 1);
  }

  // F1 or Ctrl+? opens the list of every shortcut; the buttons carry theirs
  // as their accessible description, from the same table.
  void keyboardShortcutsListFromAnyPage_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("F1") << int(Qt::Key_F1) << int(Qt::NoModifier);
    QTest::newRow("Ctrl+?") << int(Qt::Key_Question) << int(Qt::ControlModifier);
  }
  void keyboardShortcutsListFromAnyPage() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QVERIFY(start());
    // Shows the list opening away from the start page, and puts up the page whose "Add note"
    // button is examined at the end.
    controller()->selectIndex(1);
    press(Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    KeyboardShortcuts* list = nullptr;
    // The assignment is part of the condition, so the search is repeated until the list exists and
    // is visible.
    QTRY_VERIFY((list = _root->findChild<KeyboardShortcuts*>()) && list->isVisible());
    QCOMPARE(list->table()->accessibleName(), QString("Keyboard shortcuts"));
    QStringList rows;
    for (int r = 0; r < list->table()->rowCount(); ++r)
      rows << list->table()->item(r, 0)->text() + " = " + list->table()->item(r, 1)->text();
    // Compared with the shortcut table itself, so an entry added there without a row in the list
    // is noticed.
    QCOMPARE(int(rows.size()), int(shortcuts().size()));
    for (const char* expected : {"New entry = Ctrl+N", "Search notes = Ctrl+F", "Keyboard shortcuts = F1 / Ctrl+?",
                                 "Quit = Ctrl+Q", "Previous or next month = PgUp / PgDown"})
      QVERIFY2(rows.contains(expected), qPrintable(rows.join("; ")));
    QTRY_VERIFY(list->table()->hasFocus());
    // Sent to the table inside the list, which must let Escape through to close it.
    QTest::keyClick(list->table(), Qt::Key_Escape);
    QTRY_VERIFY(!list->isVisible());
    auto* notes = qobject_cast<NotesScreen*>(_root->app()->homeScreen()->page());
    QVERIFY(notes);
    // Stays empty if no button is called "Add note", and the comparison then fails as well.
    QString described;
    for (auto* b : notes->findChildren<QAbstractButton*>())
      if (b->accessibleName() == "Add note") described = b->accessibleDescription();
    QCOMPARE(described, QString("Ctrl+N"));
  }

  void ctrlQQuitsAndShortcutsAreInTooltips() {
    QVERIFY(start());
    controller()->selectIndex(1);
    auto* notes = qobject_cast<NotesScreen*>(_root->app()->homeScreen()->page());
    QVERIFY(notes);
    bool addTip = false;
    for (auto* b : notes->findChildren<QAbstractButton*>())
      addTip = addTip || (b->accessibleName() == "Add note" && b->toolTip().contains("Ctrl+N"));
    QVERIFY(addTip);
    press(Qt::Key_Q, Qt::ControlModifier);
    QTRY_VERIFY(!_root->isVisible());
    // Leaving by the shortcut must save the settings just as close() does.
    QVERIFY(QFile::exists(windowSettingsPath()));
  }
};

QTEST_MAIN(WindowTest)
#include "window_test.moc"
