// SPDX-License-Identifier: GPL-3.0-or-later
// The whole window walked as a screen-reader or keyboard user meets it: on
// every page, wide and narrow, with a note open, each control has a name, and
// Tab reaches every control the mouse can press.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSet>
#include <QTextEdit>
#include <QToolButton>
#include <QtTest>

#include <memory>

#include "app.h"
#include "components/notes/note_view.h"
#include "components/notes/notes_list.h"
#include "nlp/tflite_model.h"
#include "penwick.h"
#include "provider/notes_provider.h"
#include "store_scope.h"
#include "test_support.h"
#include "views/home_screen.h"
#include "views/notes_screen.h"
#include "worker/isolate_utils.h"

using namespace penwick;

namespace {

// Parts Qt builds inside a combo box, a spin box or a line edit speak through
// their owner's name.
bool isInnerPart(const QWidget* w, const QWidget* root) {
  for (const QWidget* p = w->parentWidget(); p && p != root; p = p->parentWidget())
    if (qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractSpinBox*>(p) ||
        qobject_cast<const QLineEdit*>(p))
      return true;
  return false;
}

// Under a page or drawer that covers it, a control is out of reach until that closes.
bool isCovered(const QWidget* w) {
  const QWidget* window = w->window();
  const QWidget* top = window->childAt(w->mapTo(window, w->rect().center()));
  return top && top != w && !w->isAncestorOf(top);
}

bool isInput(const QWidget* w) {
  return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
         qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QTextEdit*>(w) ||
         qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractItemView*>(w) ||
         qobject_cast<const QAbstractSlider*>(w);
}

// Something a user can press or type into: a button, an input, or any widget
// that takes focus or shows the hand that says "click me".
bool isControl(const QWidget* w) {
  // A scroll bar speaks for the list or page it scrolls, which the keyboard scrolls.
  if (qobject_cast<const QScrollBar*>(w)) return false;
  if (qobject_cast<const QAbstractButton*>(w) || isInput(w)) return true;
  if (qobject_cast<const QLabel*>(w)) return w->focusPolicy() & Qt::TabFocus;
  return (w->focusPolicy() & Qt::TabFocus) || (w->testAttribute(Qt::WA_SetCursor) &&
                                               w->cursor().shape() == Qt::PointingHandCursor);
}

QString describe(const QWidget* w) {
  QString path;
  for (const QObject* o = w; o; o = o->parent())
    path = QString(o->metaObject()->className()) + (o->objectName().isEmpty() ? "" : "#" + o->objectName()) +
           (path.isEmpty() ? "" : " > " + path);
  return path;
}

QString nameOf(const QWidget* w) {
  // An input is named on purpose (or by its label); a button may speak its text.
  if (isInput(w)) {
    if (!w->accessibleName().isEmpty()) return w->accessibleName();
    for (const QLabel* label : w->window()->findChildren<QLabel*>())
      if (label->buddy() == w) return label->text();
    return {};
  }
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(const_cast<QWidget*>(w));
  return a ? a->text(QAccessible::Name).trimmed() : QString();
}

}  // namespace

class AccessibilityTest : public QObject {
  Q_OBJECT

  std::unique_ptr<testing::TempDataHome> _home;
  IsolateUtils _worker;
  StartupValues _values;
  std::unique_ptr<StoreScope> _scope;
  std::unique_ptr<Penwick> _root;

  SidebarController* controller() const { return _root->app()->sidebarController(); }
  void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    QTest::qWait(50);
  }
  void resize(QSize size) {
    _root->resize(size);
    settle();
  }
  NotesScreen* notesPage() const { return qobject_cast<NotesScreen*>(_root->app()->homeScreen()->page()); }

  // Visible controls of the window, with their open drawer or popup left out.
  QList<QWidget*> controls() const {
    QList<QWidget*> found;
    for (QWidget* w : _root->findChildren<QWidget*>())
      if (w->isVisible() && isControl(w) && !isInnerPart(w, _root.get()) && !isCovered(w))
        found << w;
    return found;
  }

  void checkNames(const QString& where) {
    QStringList unnamed;
    const QList<QWidget*> found = controls();
    QVERIFY2(found.size() >= 3, qPrintable(where));
    for (QWidget* w : found)
      if (nameOf(w).isEmpty()) unnamed << describe(w);
    if (!unnamed.isEmpty()) QFAIL(qPrintable(where + ": unnamed controls:\n  " + unnamed.join("\n  ")));
  }

  void openFirstNote() {
    controller()->selectIndex(1);
    settle();
    NotesScreen* page = notesPage();
    QVERIFY(page);
    auto* list = page->findChild<QAbstractItemView*>();
    QVERIFY(list && list->model()->rowCount() > 0);
    const QModelIndex first = list->model()->index(0, 0);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(first).center());
    settle();
    QVERIFY(page->noteView());
  }

 private slots:
  void initTestCase() {
    const std::filesystem::path root = PENWICK_SOURCE_DIR;
    _values.modelAddresses = loadModels(root, "tests/fixtures/models");
    _values.vocabDicts = loadVocabDicts(root, "tests/fixtures/models");
    _values.inferenceWorker = &_worker;
    _worker.start();
  }

  void init() {
    _home = std::make_unique<testing::TempDataHome>();
    _scope = std::make_unique<StoreScope>();
    _root = std::make_unique<Penwick>(_values, _scope.get());
    _root->show();
    _root->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(_root.get()));
    QTRY_VERIFY(_scope->read().isOpen());
    NotesProvider& store = _scope->read();
    for (const char* text : {"Rain all day, read by the window.", "A long walk and a good talk."}) {
      Note note = store.addNote();
      note.text = text;
      store.updateNote(note);
    }
    settle();
  }
  void cleanup() {
    _root.reset();
    _scope.reset();
    _home.reset();
  }

  void everyControlHasAName_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("wide") << QSize(1100, 760);
    QTest::newRow("narrow") << QSize(500, 800);
  }
  void everyControlHasAName() {
    QFETCH(QSize, size);
    resize(size);
    for (int page = 0; page < 3; ++page) {
      controller()->selectIndex(page);
      settle();
      checkNames(QString("page %1").arg(page));
    }
    controller()->selectIndex(1);
    settle();
    // The filters shown, as a dashboard tile or the filter button leaves them.
    for (QAbstractButton* b : notesPage()->findChildren<QAbstractButton*>())
      if (b->accessibleName() == "Filters" && !b->isChecked()) b->click();
    settle();
    checkNames("notes page with filters");
    openFirstNote();
    checkNames("open note");
    if (_root->app()->isSmallScreen()) {
      _root->app()->drawer()->open();
      settle();
      checkNames("drawer");
    }
  }

  // Starting from the list, Tab goes round every control of the page and the
  // open note, the note's header and mood controls among them.
  void tabReachesEveryControl_data() { everyControlHasAName_data(); }
  void tabReachesEveryControl() {
    QFETCH(QSize, size);
    resize(size);
    openFirstNote();
    QWidget* start = notesPage()->noteView()->bar()->classifyButton();
    start->setFocus(Qt::TabFocusReason);
    QSet<QWidget*> reached;
    for (int i = 0; i < 60; ++i) {
      QWidget* focus = QApplication::focusWidget();
      QVERIFY(focus);
      // Focus under the page that covers it would be lost to the user.
      QVERIFY2(!isCovered(focus), qPrintable(describe(focus)));
      reached.insert(focus);
      // The editor keeps Tab as text; Ctrl+Tab leaves it.
      const bool editor = qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus);
      QTest::keyClick(focus, Qt::Key_Tab, editor ? Qt::ControlModifier : Qt::NoModifier);
      QCoreApplication::processEvents();
    }
    QStringList missed;
    for (QWidget* w : controls())
      if (w->isEnabled() && !reached.contains(w) && !isInnerPart(w, _root.get())) missed << describe(w);
    if (!missed.isEmpty()) QFAIL(qPrintable("not reached by Tab:\n  " + missed.join("\n  ")));
  }

  // The narrow window's drawer holds the keyboard while open, and a window
  // widened meanwhile shows its sidebar instead, with nothing left dimmed.
  void drawerKeepsTheKeyboardUntilTheWindowWidens() {
    resize(QSize(500, 800));
    Drawer* drawer = _root->app()->drawer();
    QWidget* menu = _root->app()->header()->menuButton();
    menu->setFocus(Qt::TabFocusReason);
    QTest::keyClick(menu, Qt::Key_Space);
    settle();
    QVERIFY(drawer->isOpen());
    for (int i = 0; i < 8; ++i) {
      QWidget* focus = QApplication::focusWidget();
      QVERIFY(focus == drawer || drawer->isAncestorOf(focus));
      QTest::keyClick(focus, Qt::Key_Tab);
    }
    resize(QSize(1100, 760));
    QVERIFY(!drawer->isVisible());
    QVERIFY(QApplication::focusWidget());
    QVERIFY(!drawer->isAncestorOf(QApplication::focusWidget()));
  }
};

QTEST_MAIN(AccessibilityTest)
#include "accessibility_test.moc"
