// SPDX-License-Identifier: GPL-3.0-or-later
// The open note's mood in the pane and its correction, through the real worker
// on the small fixture models.
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>

#include "components/notes/mood_bar.h"
#include "nlp/tflite_model.h"
#include "notes_fixture.h"
#include "worker/isolate_utils.h"

using namespace penwick;
using penwick::testing::Workspace;

// Drives the mood bar of an open note the way a user does, with typed text, a press on the
// classify button and keyboard choices, then compares what the bar shows with what the store
// holds. One fixture, started in initTestCase, hands each test a workspace. Answers arrive
// asynchronously, so a test waits for a label, an answer count or a held prediction, and then lets
// the workspace settle before it reads the widgets. The helpers look the bar up anew through the
// screen rather than keeping it, because the view that shows the note depends on the window width.
class NoteMoodTest : public QObject {
  Q_OBJECT

  penwick::testing::FixtureWorker fixture;

  std::unique_ptr<Workspace> workspace(int width = 1200) { return fixture.workspace(width); }

  // When the columns show the note as page content, the cast yields that NoteView; for other
  // content, or none, it yields null and the side pane's bar is used. Tests can therefore read the
  // bar the same way at both widths.
  static MoodBar* mood(Workspace& w) {
    auto* content = qobject_cast<NoteView*>(w.screen->columns()->pageContent());
    return (content ? content : w.pane())->mood();
  }
  static QString emotionShown(Workspace& w) { return mood(w)->emotionLabel()->text(); }

  // Picks an entry of a correction control with the keyboard, as a user would.
  static void choose(QComboBox* box, const QString& text) {
    box->setFocus();
    int target = box->findText(text);
    // findText gives -1 for an unknown entry. Stopping here matters because the loop below would
    // have no index to arrive at.
    QVERIFY2(target >= 0, qPrintable(text));
    // The direction is worked out again before each key: from index 0 to target 2 it sends Down
    // twice, and from 2 back to 0 Up twice.
    while (box->currentIndex() != target)
      QTest::keyClick(box, box->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
    Workspace::settle();
  }

  // A note holding "good joy", classified (joy, POSITIVE on the fixture models).
  static std::string classifiedNote(Workspace& w) {
    w.add();
    const std::string uuid = w.selected()->uuid;
    QTest::keyClicks(w.editor(), "good joy");
    QTest::mouseClick(w.pane()->bar()->classifyButton(), Qt::LeftButton);
    // The QTRY macros contain a bare return, which a function returning a string cannot hold,
    // hence qWaitFor. It gives up after 3 s without failing the test itself.
    QTest::qWaitFor([&] { return w.store->find(uuid)->emotionLabel.has_value(); }, 3000);
    Workspace::settle();
    return uuid;
  }

 private slots:
  void initTestCase() { fixture.start(); }

  // The two widths lie on either side of the 600 pixels at which the test expects the bar's layout
  // to change: 1200 gives one row, 500 gives two.
  void paneFollowsTheClassification_data() {
    QTest::addColumn<int>("width");
    QTest::newRow("wide") << 1200;
    QTest::newRow("narrow") << 500;
  }
  void paneFollowsTheClassification() {
    QFETCH(int, width);
    auto w = workspace(width);
    w->add();
    QCOMPARE(emotionShown(*w), QString("Not classified yet"));
    QCOMPARE(mood(*w)->emotionLabel()->accessibleName(), QString("Emotion: Not classified yet"));
    QVERIFY(!mood(*w)->sentimentLabel()->isVisible());
    QVERIFY(mood(*w)->emotionLabel()->isVisible());
    QCOMPARE(mood(*w)->isTwoRows(), width < 600);

    QTest::keyClicks(w->editor(), "good joy");
    // Set before the click, so the answer is parked instead of applied and "Classifying…" stays on
    // show long enough to be compared.
    w->holdPredictions = true;
    // The button is reached through the bar's own parent, so the click lands in the view that
    // shows the note at either width.
    QTest::mouseClick(qobject_cast<NoteView*>(mood(*w)->parentWidget())->bar()->classifyButton(), Qt::LeftButton);
    QCOMPARE(emotionShown(*w), QString("Classifying…"));
    QTRY_COMPARE_WITH_TIMEOUT(w->heldPredictions.size(), size_t(1), 3000);
    w->releasePredictions();
    Workspace::settle();
    // Only the form of the emotion text is checked, not its score; the sentiment below is compared
    // in full.
    QVERIFY2(emotionShown(*w).startsWith("Joy ") && emotionShown(*w).endsWith(" %"), qPrintable(emotionShown(*w)));
    QCOMPARE(mood(*w)->sentimentLabel()->text(), QString("Positive 75 %"));
    QCOMPARE(mood(*w)->sentimentLabel()->accessibleName(), QString("Sentiment: Positive 75 %"));
    QVERIFY(mood(*w)->sentimentLabel()->isVisible());
  }

  void failedClassificationLeavesClassifying() {
    auto w = workspace();
    w->add();
    QTest::keyClicks(w->editor(), "overflow");  // the fixture emotion model gives no usable scores
    w->modelAddresses = {{"emotion", 0}, {"sentiment", 0}};
    w->render();
    Workspace::settle();
    QTest::mouseClick(w->pane()->bar()->classifyButton(), Qt::LeftButton);
    // The note has no earlier label to return to, so the bar must end on the same words as for a
    // new note.
    QTRY_COMPARE_WITH_TIMEOUT(emotionShown(*w), QString("Not classified yet"), 3000);
  }

  // Typing after a classification dims the mood and offers to classify the
  // text as it is now; doing so brings the mood up to date.
  void editedNoteSaysItsMoodIsStale() {
    auto w = workspace();
    classifiedNote(*w);
    MoodBar* bar = mood(*w);
    QVERIFY(!bar->isStale());
    QVERIFY(!bar->staleLabel()->isVisible());

    QTest::keyClicks(w->editor(), " and sad");
    QVERIFY(mood(*w)->isStale());
    QVERIFY(mood(*w)->staleLabel()->isVisible());
    QCOMPARE(mood(*w)->staleLabel()->accessibleName(), QString("Classified before your last edit"));
    QAbstractButton* again = mood(*w)->classifyAgainButton();
    QCOMPARE(again->accessibleName(), QString("Classify again"));
    QVERIFY(again->isVisible());
    // Still stale once the edit is saved and the pane is given the stored note.
    Debouncer::flushAll();
    Workspace::settle();
    QVERIFY(mood(*w)->isStale());

    // The note already has a label from the first classification, so waiting for one would succeed
    // at once. Counting answers shows that a new one came in.
    const int answers = w->predictionsReceived;
    again->setFocus();
    QTest::keyClick(again, Qt::Key_Space);
    QTRY_COMPARE_WITH_TIMEOUT(w->predictionsReceived, answers + 1, 5000);
    Workspace::settle();
    QVERIFY(!mood(*w)->isStale());
    QVERIFY(!mood(*w)->staleLabel()->isVisible());
  }

  // A correction is stored in the actual labels beside the predicted ones. Display, filter and
  // counts prefer it while it is set, and clearing it brings the prediction back into view.
  void correctionIsStoredShownAndCleared() {
    auto w = workspace();
    const std::string uuid = classifiedNote(*w);
    QCOMPARE(w->store->count(NoteFilter{.emotion = "joy"}), size_t(1));
    QComboBox* emotion = mood(*w)->correctEmotion();
    QComboBox* sentiment = mood(*w)->correctSentiment();
    QCOMPARE(emotion->accessibleName(), QString("Correct emotion"));
    QCOMPARE(sentiment->accessibleName(), QString("Correct sentiment"));

    choose(emotion, "Sadness");
    choose(mood(*w)->correctSentiment(), "Negative");
    // A copy taken now, so the checks below all look at the same state of the note.
    const Note stored = *w->store->find(uuid);
    QCOMPARE(stored.actualEmotionLabel, std::optional<std::string>("sadness"));
    QCOMPARE(stored.actualSentimentLabel, std::optional<std::string>("NEGATIVE"));
    // The prediction must survive the correction: the tooltip still quotes it, and it is what the
    // bar falls back to at the end.
    QCOMPARE(stored.emotionLabel, std::optional<std::string>("joy"));
    QCOMPARE(emotionShown(*w), QString("Sadness (corrected)"));
    QVERIFY(mood(*w)->emotionLabel()->toolTip().startsWith("Classified: Joy "));
    QCOMPARE(mood(*w)->sentimentLabel()->text(), QString("Negative (corrected)"));
    QCOMPARE(mood(*w)->correctEmotion()->currentText(), QString("Sadness"));
    // The list and the counts follow the correction.
    QModelIndex row = w->list()->view()->model()->index(0, 0);
    QCOMPARE(row.data(NotesListModel::EmotionRole).toString(), QString("sadness"));
    QCOMPARE(row.data(Qt::ToolTipRole).toString(), QString("Emotion: Sadness"));
    QVERIFY(row.data(Qt::AccessibleTextRole).toString().endsWith(", Emotion: Sadness"));
    QCOMPARE(w->store->counts().emotions[0], size_t(1));  // sadness
    // The predicted label is still joy here, so a zero shows that the note is counted once, under
    // its correction.
    QCOMPARE(w->store->counts().emotions[1], size_t(0));  // joy

    // A new classification updates the prediction only.
    const int answers = w->predictionsReceived;
    QTest::mouseClick(w->pane()->bar()->classifyButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(w->predictionsReceived, answers + 1, 3000);
    Workspace::settle();
    QCOMPARE(emotionShown(*w), QString("Sadness (corrected)"));
    QCOMPARE(w->store->find(uuid)->actualEmotionLabel, std::optional<std::string>("sadness"));

    // This entry removes the emotion correction alone; the sentiment correction made earlier has
    // to stay.
    choose(mood(*w)->correctEmotion(), "Emotion as classified");
    QVERIFY(!w->store->find(uuid)->actualEmotionLabel);
    QCOMPARE(w->store->find(uuid)->actualSentimentLabel, std::optional<std::string>("NEGATIVE"));
    QVERIFY(emotionShown(*w).startsWith("Joy "));
    QCOMPARE(w->store->count(NoteFilter{.emotion = "joy"}), size_t(1));
  }
};

QTEST_MAIN(NoteMoodTest)
#include "note_mood_test.moc"
