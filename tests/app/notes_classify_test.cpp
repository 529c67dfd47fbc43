// SPDX-License-Identifier: GPL-3.0-or-later
// Classifying the open note through the real worker on the small fixture models.
#include <QLabel>

#include "nlp/tflite_model.h"
#include "notes_fixture.h"
#include "test_support.h"
#include "worker/isolate_utils.h"

using namespace penwick;
using penwick::testing::OutputCapture;
using penwick::testing::Workspace;

// Presses the classify button on the open note and follows the request to the worker and its
// answer back into the store, the list row and the printed output. Holding predictions lets a test
// act between the request and the answer, for instance by typing on, and releasing them delivers
// what was held. The tests share one fixture worker, started in initTestCase, while each has its
// own workspace.
class NotesClassifyTest : public QObject {
  Q_OBJECT

  penwick::testing::FixtureWorker fixture;

  std::unique_ptr<Workspace> workspace(int width = 1200) { return fixture.workspace(width); }

  static void typeAndWaitForSave(Workspace& w, const QString& text) {
    // Taken before typing, because the wait below expects exactly one save more: with one text
    // saved already, the count has to reach 2.
    size_t before = w.savedTexts.size();
    // Moves the cursor to the end so the text is appended: " and more" after "good joy" gives
    // "good joy and more".
    QTest::keyClick(w.editor(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(w.editor(), text);
    QTRY_COMPARE_WITH_TIMEOUT(w.savedTexts.size(), before + 1, 2000);
  }

  static void classify(Workspace& w) { QTest::mouseClick(w.pane()->bar()->classifyButton(), Qt::LeftButton); }

 private slots:
  void initTestCase() { fixture.start(); }

  void blankNoteSendsNothingAndSaysSo() {
    auto w = workspace();
    w->add();
    const std::string uuid = w->selected()->uuid;
    QLabel* notice = w->pane()->classifyNotice();
    // Capturing starts before the first press, so anything printed by one of the presses is seen
    // by the check at the end.
    OutputCapture out;
    QVERIFY(!notice->isVisible());
    classify(*w);
    QVERIFY(notice->isVisible());
    QCOMPARE(notice->accessibleName(), QString("Classification notice"));
    // Only white space, even before its save: still nothing to classify.
    QTest::keyClicks(w->editor(), "  ");
    classify(*w);
    QVERIFY(notice->isVisible());
    typeAndWaitForSave(*w, " ");
    QVERIFY(!notice->isVisible());
    classify(*w);
    QVERIFY(notice->isVisible());
    // Leaves time for an answer to arrive, so that the zero count below means no request went out.
    QTest::qWait(300);
    // Showing the notice makes the offscreen platform warn through QtTest's own output.
    std::string printed;
    for (const QString& line : QString::fromStdString(out.text()).split('\n', Qt::SkipEmptyParts))
      if (!line.startsWith("QWARN")) printed += line.toStdString() + "\n";
    QCOMPARE(printed, std::string());
    QCOMPARE(w->predictionsReceived, 0);
    QVERIFY(!w->store->find(uuid)->emotionLabel);
  }

  void classifyRightAfterTypingClassifiesTheTypedText() {
    auto w = workspace();
    w->add();
    const std::string uuid = w->selected()->uuid;
    // Still waiting in the delay when the button is pressed.
    QTest::keyClicks(w->editor(), "good joy");
    w->holdPredictions = true;
    classify(*w);
    // Compared without waiting: the press itself must have stored the text still held back by the
    // save delay.
    QCOMPARE(w->storedText(uuid), std::string("good joy"));
    QTRY_COMPARE_WITH_TIMEOUT(w->heldPredictions.size(), size_t(1), 3000);
    // The held entry keeps the request, which shows the text that was really sent to the worker.
    QCOMPARE(w->heldPredictions[0].first.text, std::string("good joy"));
    w->releasePredictions();
    QCOMPARE(*w->store->find(uuid)->emotionLabel, std::string("joy"));
    // The one save was made by the press, not by the delay afterwards.
    QTest::qWait(TextEditor::kSaveDelayMs + 100);
    QCOMPARE(w->savedTexts, std::vector<std::string>{"good joy"});
  }

  void resultIsStoredAndTheRowIconChanges() {
    auto w = workspace();
    w->add();
    const std::string uuid = w->selected()->uuid;
    typeAndWaitForSave(*w, "good joy");
    OutputCapture out;
    classify(*w);
    QTRY_VERIFY_WITH_TIMEOUT(w->store->find(uuid)->emotionLabel.has_value(), 3000);
    Workspace::settle();
    const Note stored = *w->store->find(uuid);
    QCOMPARE(*stored.emotionLabel, std::string("joy"));
    QCOMPARE(*stored.sentimentLabel, std::string("POSITIVE"));
    // Equal times tie the labels to the note's latest update.
    QCOMPARE(stored.predictionUpdatedAt, std::optional(stored.updatedAt));
    // One result line among the classifier's own diagnostics.
    QStringList results = QString::fromStdString(out.text()).split('\n').filter(QRegularExpression("^\\{"));
    QCOMPARE(results.size(), 1);
    QVERIFY2(results[0].startsWith(QString::fromStdString("{noteId: " + uuid + ", emotionLabel: joy, emotionScore: ")),
             qPrintable(results[0]));
    QCOMPARE(w->list()->view()->model()->index(0, 0).data(NotesListModel::EmotionRole).toString(), QString("joy"));
    QVERIFY(w->rowSelected(0));
  }

  void resultAfterFurtherTypingKeepsTheTypedText() {
    auto w = workspace();
    w->add();
    const std::string uuid = w->selected()->uuid;
    typeAndWaitForSave(*w, "good joy");
    w->holdPredictions = true;
    classify(*w);
    QTRY_COMPARE_WITH_TIMEOUT(w->heldPredictions.size(), size_t(1), 3000);
    // The request carried "good joy"; the user goes on writing before the answer lands.
    typeAndWaitForSave(*w, " and more");
    // The second save must not reach into the request already made. Its answer then adds labels to
    // the longer note without putting the older text back.
    QCOMPARE(w->heldPredictions[0].first.text, std::string("good joy"));
    w->releasePredictions();
    Workspace::settle();

    const Note stored = *w->store->find(uuid);
    QCOMPARE(stored.text, std::string("good joy and more"));
    QCOMPARE(*stored.emotionLabel, std::string("joy"));
    QCOMPARE(w->editor()->toPlainText(), QString("good joy and more"));
  }

  void answerArrivingAfterThePageIsGoneIsStillStored() {
    auto w = workspace();
    w->add();
    const std::string uuid = w->selected()->uuid;
    typeAndWaitForSave(*w, "good joy");
    classify(*w);
    // Deleted straight after the press, with no wait between, so the answer has to find its way to
    // the store without the page.
    delete w->screen;  // the user switched pages before the answer came
    // Cleared so that the workspace is not left with a pointer to the deleted screen.
    w->screen = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(w->store->find(uuid)->emotionLabel.has_value(), 3000);
  }
};

// Supplies main with a QApplication, which widgets need. The moc file is included below because
// the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(NotesClassifyTest)
#include "notes_classify_test.moc"
