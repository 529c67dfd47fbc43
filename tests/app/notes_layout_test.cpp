// SPDX-License-Identifier: GPL-3.0-or-later
// The two-column layout of the notes page: side by side on wide windows, the
// note as a page of its own on narrow ones.
#include "notes_fixture.h"

using namespace penwick;
using penwick::testing::Workspace;

namespace {
// Counts visible pages rather than asking for one, so a second page opened by mistake shows up as
// 2. A hidden page left among the window's children does not count, and a page must be a direct
// child of the window to be found.
int pagesOpen(const QWidget& window) {
  int n = 0;
  for (auto* child : window.findChildren<QWidget*>(QStringLiteral("notePage"), Qt::FindDirectChildrenOnly))
    if (child->isVisible()) ++n;
  return n;
}
}  // namespace

class NotesLayoutTest : public QObject {
  Q_OBJECT

 private slots:
  void nothingSelected_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("brandShown");
    QTest::newRow("wide") << 1200 << true;
    // The boundary belongs to the narrow layout: at exactly 800 there is no second pane, and the
    // list takes the full 800.
    QTest::newRow("exactly 800") << 800 << false;
    QTest::newRow("narrow") << 500 << false;
  }
  void nothingSelected() {
    QFETCH(int, width);
    QFETCH(bool, brandShown);
    Workspace w(width);
    QCOMPARE(w.list()->view()->model()->rowCount(), 0);
    QLabel* brand = w.screen->brand();
    QVERIFY(brand);
    QCOMPARE(brand->text(), QString("Brimwell"));
    QCOMPARE(brand->font().pixelSize(), 48);
    QCOMPARE(brand->isVisible(), brandShown);
    QVERIFY(!w.page());
    // For 1200 this means about 360 for the list and 840 for the brand, each allowed to be 2
    // pixels off.
    if (brandShown) {
      // 30 % list, 70 % second pane.
      QVERIFY(qAbs(w.list()->width() - width * 0.3) <= 2);
      QVERIFY(qAbs(brand->width() - width * 0.7) <= 2);
    } else {
      QCOMPARE(w.list()->width(), width);
    }
  }

  void narrowPageOpensOnceHoweverOftenTheListRenders() {
    Workspace w(500);
    w.add();
    QCOMPARE(pagesOpen(w.window), 1);
    // Renders with the note still selected; each one could open the page again if the columns did
    // not remember that it is open.
    for (int i = 0; i < 5; ++i) w.render();
    QCoreApplication::processEvents();
    w.store->addNote();  // a store change renders the page again, too
    Workspace::settle();
    QCOMPARE(pagesOpen(w.window), 1);
    QVERIFY(!w.screen->columns()->popupClosed());
    // The page covers the whole window and carries a close control.
    QCOMPARE(w.page()->geometry(), w.window.rect());
    QVERIFY(w.pane()->bar()->closeButton()->isVisible());
    QCOMPARE(w.pane()->bar()->closeButton()->accessibleName(), QString("Close"));
  }

  void closingThePageClearsTheSelection() {
    Workspace w(500);
    w.add();
    QVERIFY(w.page());
    QTest::mouseClick(w.pane()->bar()->closeButton(), Qt::LeftButton);
    Workspace::settle();
    QVERIFY(!w.page());
    QVERIFY(!w.selected());
    QVERIFY(!w.rowSelected(0));
    // popupClosed() is what tells a page closed by the user from one still to be opened; without
    // it, the next render could open the page again.
    QVERIFY(w.screen->columns()->popupClosed());
    // It does not open again by itself.
    w.render();
    Workspace::settle();
    QCOMPARE(pagesOpen(w.window), 0);
  }

  void wideningClosesThePageAndKeepsTheNoteOpenBesideTheList() {
    Workspace w(500);
    w.add();
    // Kept from before the resize, to check that widening leaves the selection as it was.
    NoteItemPtr item = w.selected();
    QTest::keyClicks(w.editor(), "unsaved");
    w.resize(1200);
    QVERIFY(!w.page());
    QCOMPARE(w.selected(), item);
    QVERIFY(w.pane()->isVisible());
    QVERIFY(!w.pane()->bar()->closeButton()->isVisible());
    // Moving between page and column keeps the editor and what is in it.
    QCOMPARE(w.editor()->toPlainText(), QString("unsaved"));
    QVERIFY(w.screen->columns()->popupClosed());

    // And narrowing again opens it as a page.
    w.resize(500);
    QCOMPARE(pagesOpen(w.window), 1);
    QCOMPARE(w.selected(), item);
  }

  void doneBetween600And800ClearsTheSelectionButThePageStays() {
    // 700 is wide enough for the Done button and still narrow enough for the note to be a page.
    Workspace w(700);
    w.add();
    // Taken while the note is selected, because the checks after Done need this very pane to
    // compare with the page's content.
    NoteView* pane = w.pane();
    QVERIFY(w.page());
    QAbstractButton* done = pane->bar()->doneButton();
    QVERIFY(done->isVisible());
    QTest::mouseClick(done, Qt::LeftButton);
    Workspace::settle();

    QVERIFY(!w.selected());
    QVERIFY(!w.rowSelected(0));
    QVERIFY(w.page());
    QCOMPARE(w.screen->columns()->pageContent(), pane);
    QVERIFY(pane->isVisible());

    // With the selection already gone, the close button still has to take the page away.
    QTest::mouseClick(pane->bar()->closeButton(), Qt::LeftButton);
    Workspace::settle();
    QVERIFY(!w.page());
    QVERIFY(!w.selected());
    QCOMPARE(pagesOpen(w.window), 0);
  }

  void narrowingOpensTheSelectedNoteAsAPage() {
    Workspace w(1200);
    w.add();
    QVERIFY(!w.page());
    QVERIFY(w.pane()->isVisible());
    w.resize(790);
    QCOMPARE(pagesOpen(w.window), 1);
    QVERIFY(w.selected());
    // Just below the limit the list fills the window, instead of keeping 30 %, which would be 237.
    QCOMPARE(w.list()->width(), 790);
  }

  void leavingTheNotesPageTakesTheNotePageAlongAndKeepsTheTyping() {
    Workspace w(500);
    w.add();
    // Copied before the screen goes, since the text is then looked up in the store and no longer
    // in the editor.
    const std::string uuid = w.selected()->uuid;
    QTest::keyClicks(w.editor(), "half a thought");
    delete w.screen;  // the user picked another page in the drawer
    w.screen = nullptr;
    Workspace::settle();
    QCOMPARE(pagesOpen(w.window), 0);
    // The save may come a little after the screen is deleted, so the store is polled for up to two
    // seconds.
    QTRY_COMPARE_WITH_TIMEOUT(w.storedText(uuid), std::string("half a thought"), 2000);
  }

  void escapeClosesThePage() {
    Workspace w(500);
    w.add();
    // The key goes to the page itself, not to the editor inside it.
    QTest::keyClick(w.page(), Qt::Key_Escape);
    Workspace::settle();
    QVERIFY(!w.page());
    QVERIFY(!w.selected());
  }
};

QTEST_MAIN(NotesLayoutTest)
#include "notes_layout_test.moc"
