// SPDX-License-Identifier: GPL-3.0-or-later
// "Classify as I write": off unless chosen (saving then never asks for a
// classification); on, a burst of saves is classified once, a few seconds after
// the last, once the text has landed; the choice is kept between runs.
#include <QtTest>

#include <QCheckBox>

#include "base/diagnostics.h"
#include "classify_as_i_write.h"
#include "components/notes/note_view.h"
#include "components/notes/text_editor.h"
#include "provider/notes_provider.h"
#include "store_scope.h"
#include "test_support.h"
#include "views/dashboard_screen.h"
#include "views/home_screen.h"
#include "views/notes_screen.h"
#include "window_settings.h"
#include "worker/isolate_utils.h"

using namespace penwick;

class ClassifyAsIWriteTest : public QObject {
  Q_OBJECT

  IsolateUtils worker;
  ModelAddresses models;
  VocabDicts vocabs;

  // Every answer the worker gave before this call has been handed on: a single
  // request sent now is answered after them, and replies arrive in order.
  void drainWorker() {
    bool answered = false;
    inference(worker, IsolateData{"joy", "probe", models[0].second, models[1].second, vocabs[0].second,
                                  vocabs[1].second, {}},
              [&](PredictionReply) { answered = true; });
    QTRY_VERIFY(answered);
  }

 private slots:
  void initTestCase() {
    setDiagnosticOutput(nullptr);
    const std::filesystem::path root = testing::sourcePath();
    models = loadModels(root, "tests/fixtures/models");
    vocabs = loadVocabDicts(root, "tests/fixtures/models");
    worker.start();
  }

  void classifiesOnceAfterTheLastSaveOnlyWhenOn() {
    testing::TempDataHome home;
    NotesProvider store(NotesProvider::immediate());
    bool savePending = false;
    int askedWhilePending = 0;
    int stored = 0;
    ClassifyAsIWrite writer({[&](const std::string& uuid) { return store.find(uuid); },
                             [&](const std::string& uuid) { return store.moodFacts(uuid); },
                             [&](const std::string&) {
                               askedWhilePending += savePending;
                               return savePending;
                             },
                             [&](const Note& sent, const Dict& result) {
                               ++stored;
                               store.updateNote(sent, result);
                             }},
                            models, vocabs, &worker);
    writer.setDelay(50);
    Note note = store.addNote();
    note.text = "what a good day";
    note = store.updateNote(note);

    // Off, as it starts: a save asks for nothing.
    QVERIFY(!writer.isOn());
    writer.noteSaved(note.uuid);
    QVERIFY(!writer.isWaiting(note.uuid));

    // On: a burst of saves, the last still on its way to the store.
    writer.setOn(true);
    savePending = true;
    for (int i = 0; i < 5; ++i) writer.noteSaved(note.uuid);
    QVERIFY(writer.isWaiting(note.uuid));
    // Several delays: the wait goes on while the text has not landed.
    QTRY_VERIFY(askedWhilePending >= 3);
    QVERIFY(writer.isWaiting(note.uuid));
    QCOMPARE(stored, 0);
    savePending = false;
    QTRY_COMPARE(stored, 1);
    QVERIFY(store.find(note.uuid)->emotionLabel);
    QVERIFY(!writer.isWaiting(note.uuid));

    // Saved again with the same text: its labels stand.
    writer.noteSaved(note.uuid);
    QTRY_VERIFY(!writer.isWaiting(note.uuid));
    drainWorker();
    QCOMPARE(stored, 1);

    // Changed text is classified again; a note gone meanwhile is passed over.
    auto save = [&](Note& n, const char* text) {
      n.text = text;
      store.updateNote(n);
      writer.noteSaved(n.uuid);
    };
    save(note, "a sad and awful evening");
    QTRY_COMPARE(stored, 2);
    Note gone = store.addNote();
    save(gone, "never mind");
    store.deleteNote(gone.uuid);
    QTRY_VERIFY(!writer.isWaiting(gone.uuid));
    drainWorker();
    QCOMPARE(stored, 2);

    // Turned off, a wait already started is dropped.
    save(note, "and then the rain stopped");
    writer.setOn(false);
    QVERIFY(!writer.isWaiting(note.uuid));
  }

  void dashboardChoiceIsKeptAndTypedNotesAreClassified() {
    testing::TempDataHome home;
    StartupValues values{models, vocabs, &worker};
    QVERIFY(!savedClassifyAsIWrite());
    {
      StoreScope scope;
      SidebarController controller;
      HomeScreen shell(&controller, false, values, &scope);
      shell.resize(1000, 800);
      shell.show();
      NotesProvider& store = scope.read();
      QTRY_VERIFY(store.isOpen() && !store.isLoading());
      Note first = store.addNote();
      first.text = "hello";
      store.updateNote(first);
      auto* dashboard = qobject_cast<DashboardScreen*>(shell.page());
      QVERIFY(dashboard);
      QCheckBox* box = dashboard->classifyAsIWrite();
      QTRY_VERIFY(box->isVisible());
      QCOMPARE(box->accessibleName(), QString("Classify as I write"));
      QVERIFY(!box->isChecked());
      box->setFocus();
      QTest::keyClick(box, Qt::Key_Space);
      QVERIFY(box->isChecked());
      QVERIFY(shell.classifyAsIWrite()->isOn());
      QVERIFY(savedClassifyAsIWrite());

      // Typing in the notes page: classified a moment after the save, without a press.
      shell.classifyAsIWrite()->setDelay(100);
      shell.addNote();
      auto* notes = qobject_cast<NotesScreen*>(shell.page());
      QVERIFY(notes);
      const std::string uuid = notes->selectedItem()->value()->uuid;
      TextEditor* editor = notes->findChild<TextEditor*>();
      QVERIFY(editor);
      QTest::keyClicks(editor, "joy good");
      QTRY_VERIFY_WITH_TIMEOUT(store.find(uuid)->emotionLabel.has_value(), 10000);
      QCOMPARE(*store.find(uuid)->emotionLabel, std::string("joy"));
    }
    // The next start shows the choice as it was left.
    StoreScope scope;
    SidebarController controller;
    HomeScreen shell(&controller, false, values, &scope);
    QVERIFY(shell.classifyAsIWrite()->isOn());
    saveClassifyAsIWrite(false);
  }
};

QTEST_MAIN(ClassifyAsIWriteTest)
#include "classify_as_i_write_test.moc"
