// SPDX-License-Identifier: GPL-3.0-or-later
// Adding, opening and editing notes on the notes page, with the real store.
#include "base/clock_and_ids.h"
#include "base/display_text.h"
#include "components/notes/entry_date_edit.h"
#include "hand_clock.h"
#include "notes_fixture.h"

using namespace penwick;
using penwick::testing::HandClock;
using penwick::testing::Workspace;

class NotesEditingTest : public QObject {
  Q_OBJECT

 private slots:
  void addOpensTheNewEmptyNote_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("asPage");
    QTest::newRow("wide: beside the list") << 1200 << false;
    QTest::newRow("narrow: as a page") << 500 << true;
    QTest::newRow("exactly 800 is narrow") << 800 << true;
  }
  void addOpensTheNewEmptyNote() {
    QFETCH(int, width);
    QFETCH(bool, asPage);
    Workspace w(width);
    QVERIFY(!w.selected());
    w.add();

    QCOMPARE(w.store->rows().size(), size_t(1));
    QVERIFY(w.selected());
    QCOMPARE(w.selected()->uuid, w.store->rows()[0].uuid);
    QVERIFY(w.editor());
    QCOMPARE(w.editor()->toPlainText(), QString());
    QCOMPARE(w.editor()->placeholderText(), QString("Write something"));
    QVERIFY(w.editor()->isVisible());
    QCOMPARE(w.page() != nullptr, asPage);
    QVERIFY(w.rowSelected(0));
  }

  void typingSavesOnceAfterAPause() {
    Workspace w;
    w.add();
    const std::string uuid = w.selected()->uuid;
    HandClock clock;
    // Keystrokes 200 ms apart for well over the save delay: nothing is saved meanwhile.
    for (const char* key : {"H", "e", "l", "l", "o"}) {
      QTest::keyClicks(w.editor(), key);
      clock.advance(200);
      Workspace::settle();
    }
    // However long the machine takes, by the clock the pause is only 200 ms so far.
    QTest::qWait(TextEditor::kSaveDelayMs + 100);
    QVERIFY(w.savedTexts.empty());
    QCOMPARE(w.storedText(uuid), std::string());

    clock.advance(TextEditor::kSaveDelayMs);
    QTRY_COMPARE_WITH_TIMEOUT(w.savedTexts.size(), size_t(1), 5000);
    clock.advance(10 * TextEditor::kSaveDelayMs);
    Workspace::settle();
    QCOMPARE(w.savedTexts, std::vector<std::string>{"Hello"});
    QCOMPARE(w.storedText(uuid), std::string("Hello"));
    // The pane wrote the text into the selected item, which it shares with the page.
    QCOMPARE(w.selected()->text, std::string("Hello"));
  }

  void doneBeforeThePauseStillSaves() {
    Workspace w;
    w.add();
    const std::string uuid = w.selected()->uuid;
    QTest::keyClicks(w.editor(), "Dear diary");
    QAbstractButton* done = w.pane()->bar()->doneButton();
    QVERIFY(done->isVisible());
    QTest::mouseClick(done, Qt::LeftButton);
    Workspace::settle();

    QVERIFY(!w.selected());
    QVERIFY(!w.pane());
    QCOMPARE(w.screen->brand()->text(), QString("Brimwell"));
    QTRY_COMPARE_WITH_TIMEOUT(w.storedText(uuid), std::string("Dear diary"), 2000);
    QCOMPARE(w.savedTexts.size(), size_t(1));
  }

  void openRowStaysHighlightedAfterASave() {
    Workspace w;
    // Stored by the store: a note added on the page and left empty would go.
    w.store->addNote();
    w.store->addNote();
    Workspace::settle();
    w.clickRow(1);
    NoteView* pane = w.pane();
    const std::string uuid = w.selected()->uuid;
    QCOMPARE(uuid, w.store->rows()[1].uuid);
    auto rowsBefore = w.screen->rows();

    QTest::keyClicks(w.editor(), "saved");
    QTRY_COMPARE_WITH_TIMEOUT(w.storedText(uuid), std::string("saved"), 2000);
    Workspace::settle();

    QVERIFY(w.screen->rows() != rowsBefore);  // rendered again with fresh items
    QVERIFY(w.rowSelected(1));
    QVERIFY(!w.rowSelected(0));
    QCOMPARE(w.list()->view()->model()->index(1, 0).data(NotesListModel::SubtitleRole).toString(), QString("saved"));
    QCOMPARE(w.pane(), pane);  // same item object: same pane, same editor
  }

  void clickingTheOpenRowAgain() {
    Workspace w;
    w.add();
    w.clickRow(0);
    NoteView* first = w.pane();
    QTest::keyClicks(w.editor(), "abc");
    QTRY_COMPARE_WITH_TIMEOUT(w.savedTexts.size(), size_t(1), 2000);
    Workspace::settle();

    // The rendering after the save made fresh items: a new pane from the stored text.
    w.clickRow(0);
    QVERIFY(w.pane() != first);
    QCOMPARE(w.editor()->toPlainText(), QString("abc"));
    // Clicked again before any new rendering: the same item, nothing changes.
    NoteView* second = w.pane();
    w.clickRow(0);
    QCOMPARE(w.pane(), second);
  }

  void reopeningWhileASaveWaitsStartsFromEverythingTyped() {
    Workspace w;
    w.add();
    const std::string uuid = w.selected()->uuid;
    QTest::keyClicks(w.editor(), "first words");
    QTest::mouseClick(w.pane()->bar()->doneButton(), Qt::LeftButton);
    Workspace::settle();
    w.clickRow(0);  // within the 500 ms delay
    QCOMPARE(w.editor()->toPlainText(), QString("first words"));
    QTest::keyClick(w.editor(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(w.editor(), ", then more");
    QTRY_COMPARE_WITH_TIMEOUT(w.storedText(uuid), std::string("first words, then more"), 2000);
    QTest::qWait(600);
    QCOMPARE(w.storedText(uuid), std::string("first words, then more"));
  }

  void closingTheWindowWritesAWaitingSave() {
    Workspace w;
    w.add();
    const std::string uuid = w.selected()->uuid;
    QTest::keyClicks(w.editor(), "last thought");
    w.window.close();
    QCOMPARE(w.storedText(uuid), std::string("last thought"));
    QCOMPARE(w.savedTexts.size(), size_t(1));
  }

  void paneLook_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("done");
    QTest::addColumn<int>("inset");
    QTest::newRow("small window") << 500 << false << 20;
    QTest::newRow("between 600 and 800") << 700 << true << 50;
    QTest::newRow("wide") << 1200 << true << 50;
  }
  void paneLook() {
    QFETCH(int, width);
    QFETCH(bool, done);
    QFETCH(int, inset);
    Workspace w(width);
    w.add();
    NoteView* pane = qobject_cast<NoteView*>(w.screen->columns()->pageContent());
    if (!pane) pane = w.pane();
    QVERIFY(pane);
    QCOMPARE(pane->bar()->doneButton()->isVisible(), done);
    QCOMPARE(w.editor()->document()->documentMargin(), qreal(inset));
    QCOMPARE(pane->bar()->classifyButton()->accessibleName(), QString("Classify"));
    QCOMPARE(w.editor()->font().family(), QString("Cousine"));
    // A new note takes the keyboard at once.
    QTRY_VERIFY(w.editor()->hasFocus());
    QCOMPARE(w.editor()->document()->firstBlock().blockFormat().lineHeight(), 150.0);
  }

  void headerShowsTheCreationDateEvenWithATitle() {
    Workspace w;
    Note titled{randomString(), currentDateTime(), currentDateTime(), "body"};
    titled.title = "A title";
    w.store->updateNote(titled);
    Workspace::settle();
    QCOMPARE(w.list()->view()->model()->index(0, 0).data().toString(), QString("A title"));
    w.clickRow(0);
    QCOMPARE(w.pane()->bar()->dateEdit()->text(), QString::fromStdString(toDateString(titled.createdAt)));
  }
};

QTEST_MAIN(NotesEditingTest)
#include "notes_editing_test.moc"
