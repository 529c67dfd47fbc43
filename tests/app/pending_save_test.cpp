// SPDX-License-Identifier: GPL-3.0-or-later
// Typing while another program holds the journal's write lock, through the
// real window wiring: the pane says the text is not saved yet, the note
// reopens with it, and quitting asks before anything is lost.
#include <sqlite3.h>

#include <QAbstractButton>
#include <QLabel>
#include <QListView>
#include <QtTest>

#include <memory>

#include "app.h"
#include "base/paths.h"
#include "components/notes/note_view.h"
#include "components/notes/text_editor.h"
#include "penwick.h"
#include "store_scope.h"
#include "test_support.h"

using namespace penwick;

namespace {
// Searches the whole tree below root and returns the first visible match. Hidden widgets with the
// same name are passed over, and no match gives nullptr, so a call can serve as the condition of
// QTRY_VERIFY.
template <class T = QWidget>
T* visibleNamed(QWidget* root, const QString& name) {
  for (T* w : root->findChildren<T*>())
    if (w->isVisible() && w->accessibleName() == name) return w;
  return nullptr;
}
}  // namespace

class PendingSaveTest : public QObject {
  Q_OBJECT

 private slots:
  void lockedJournalKeepsTheTextPendingAndQuittingAsks() {
    testing::TempDataHome home;
    StoreScope scope;
    auto root = std::make_unique<Penwick>(StartupValues{}, &scope);
    root->resize(1200, 700);
    root->show();
    QVERIFY(QTest::qWaitForWindowExposed(root.get()));
    root->app()->sidebarController()->selectIndex(1);
    QTRY_VERIFY(visibleNamed<QAbstractButton>(root.get(), "Add note"));
    QTest::mouseClick(visibleNamed<QAbstractButton>(root.get(), "Add note"), Qt::LeftButton);
    QTRY_VERIFY(root->findChild<NoteView*>());
    const std::string uuid = root->findChild<NoteView*>()->noteItem()->uuid;

    // A second connection plays the other program. BEGIN IMMEDIATE takes SQLite's write lock at
    // once without changing anything, so the window's saves fail while reads still work.
    sqlite3* other = nullptr;
    QCOMPARE(sqlite3_open((dataDir() / "default.sqlite").c_str(), &other), SQLITE_OK);
    QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    QTest::keyClicks(root->findChild<NoteView*>()->editor(), "held back");
    QTRY_VERIFY_WITH_TIMEOUT(root->findChild<NoteView*>()->saveNotice()->isVisible(), 3000);
    QCOMPARE(root->findChild<NoteView*>()->saveNotice()->text(),
             QString::fromUtf8("Not saved yet: the journal is locked by another program — retrying"));
    // The store still holds the empty text of the new note, so the typed words exist only in the
    // pending save.
    QCOMPARE(scope.read().find(uuid)->text, std::string());

    // Leaving the note and opening it again starts from the text not stored yet.
    QTest::mouseClick(visibleNamed<QAbstractButton>(root.get(), "Done"), Qt::LeftButton);
    // The old view has to be gone first, or the search for a NoteView after the click could find
    // it instead of the reopened one.
    QTRY_VERIFY(!root->findChild<NoteView*>());
    auto* list = visibleNamed<QListView>(root.get(), "Entries");
    QVERIFY(list);
    // The data folder is fresh, so row 0 is the one note added above.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
    QTRY_VERIFY(root->findChild<NoteView*>());
    QCOMPARE(root->findChild<NoteView*>()->editor()->text(), QString("held back"));
    QVERIFY(root->findChild<NoteView*>()->saveNotice()->isVisible());

    // Quitting asks; "Save again" while still locked asks again; once the lock
    // is gone the save lands and the window closes.
    int asked = 0;
    // The static hook answers in place of the user. It captures locals by reference, so it may
    // only be called while this function is running.
    Penwick::askUnsaved = [&](QWidget*, const QString& notice) {
      ++asked;
      // QVERIFY returns without a value on failure, which a hook returning UnsavedChoice cannot
      // do, so it gets a small void lambda of its own.
      [&] { QVERIFY(notice.startsWith("Not saved yet")); }();
      // The first answer retries against the held lock and fails, which brings up question two.
      // The lock is released here, before that answer is returned, so the second retry succeeds
      // and the count ends at 2.
      if (asked == 2) {
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        other = nullptr;
      }
      return Penwick::UnsavedChoice::SaveAgain;
    };
    QVERIFY(root->close());
    QCOMPARE(asked, 2);
    QCOMPARE(scope.read().find(uuid)->text, std::string("held back"));
    QVERIFY(!scope.existingSaves()->isPending());
    root.reset();
    if (other) sqlite3_close(other);
  }

  void quitAnywayClosesWithoutStoring() {
    testing::TempDataHome home;
    StoreScope scope;
    Penwick root(StartupValues{}, &scope);
    root.show();
    QVERIFY(QTest::qWaitForWindowExposed(&root));
    // The note is added before the lock is taken, because adding it needs a write of its own.
    Note note = scope.read().addNote();
    sqlite3* other = nullptr;
    QCOMPARE(sqlite3_open((dataDir() / "default.sqlite").c_str(), &other), SQLITE_OK);
    QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    note.text = "lost on purpose";
    scope.saves().save(note);
    int asked = 0;
    Penwick::askUnsaved = [&](QWidget*, const QString&) {
      ++asked;
      return Penwick::UnsavedChoice::QuitAnyway;
    };
    QVERIFY(root.close());
    // One question is enough here: QuitAnyway lets the window close although the save is still
    // blocked.
    QCOMPARE(asked, 1);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
  }
};

QTEST_MAIN(PendingSaveTest)
#include "pending_save_test.moc"
