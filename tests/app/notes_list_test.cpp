// SPDX-License-Identifier: GPL-3.0-or-later
// The list of entries: rows, emotion icons, pull-to-refresh, scroll position.
#include <QScrollBar>
#include <QWheelEvent>

#include "base/clock_and_ids.h"
#include "base/display_text.h"
#include "components/shell/emotion_icon.h"
#include "notes_fixture.h"
#include "test_support.h"

using namespace penwick;
using penwick::testing::Workspace;

namespace {

// What `work` writes to standard output.
template <class F>
std::string captureStdout(F work) {
  // Captures for as long as it lives, so the work runs and the text is read before it goes out of
  // scope.
  penwick::testing::OutputCapture out;
  work();
  return out.text();
}

// Gives the note a fresh id and uses one time for both of its dates. The title stays unset, so a
// row made from it falls back to the date.
Note noteWith(const std::string& text, std::optional<std::string> emotion, DateTime created) {
  Note n{randomString(), created, created, text};
  n.emotionLabel = std::move(emotion);
  return n;
}

// Sends one wheel event to the middle of the viewport and returns once it is handled. An angle of
// 120 is one notch of a common mouse wheel, and a positive one scrolls towards the top.
void wheel(QWidget* viewport, int angle) {
  QPoint pos = viewport->rect().center();
  QWheelEvent event(pos, viewport->mapToGlobal(pos), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(viewport, &event);
}

}  // namespace

class NotesListTest : public QObject {
  Q_OBJECT

 private slots:
  void emotionIcons() {
    struct Case {
      std::optional<std::string> label;
      char32_t glyph;
      QRgb color;
    };
    // Labels match exactly: "Joy" with a capital, the unknown "happy" and the empty label all get
    // the same grey icon as a note without any label.
    const Case cases[] = {
        {"sadness", 0xF5B3, 0xFF448AFF},  {"joy", 0xF580, 0xFFFFFF00},    {"love", 0xF584, 0xFFFF9800},
        {"anger", 0xF556, 0xFFFF5252},    {"fear", 0xF57F, 0xFFE040FB},   {"surprise", 0xF5C2, 0xFFB2FF59},
        {std::nullopt, 0xF5DC, 0xFF9E9E9E}, {"Joy", 0xF5DC, 0xFF9E9E9E},  {"happy", 0xF5DC, 0xFF9E9E9E},
        {"", 0xF5DC, 0xFF9E9E9E},
    };
    for (const auto& c : cases) {
      EmotionIcon icon = getEmotionIcon(c.label);
      QCOMPARE(icon.glyph, c.glyph);
      QCOMPARE(icon.color, c.color);
    }
  }

  void rowsShowTitleExcerptAndEmotion() {
    Workspace w;
    // The hours taken off t0 fix the order of the rows, newest first: plain is row 0, titled row
    // 1, user row 2.
    auto t0 = currentDateTime();
    Note plain = noteWith("First line that is rather long\nsecond", "joy", t0);
    Note titled = noteWith("", std::nullopt, t0 - std::chrono::hours(1));
    titled.title = "Holiday";
    Note user = noteWith("\nstarts with a break", "anger", t0 - std::chrono::hours(2));
    // These ids are new to the store, so updateNote adds the notes here instead of replacing any.
    w.store->updateNote(plain);
    w.store->updateNote(titled);
    w.store->updateNote(user);
    Workspace::settle();

    auto* model = w.list()->view()->model();
    QCOMPARE(model->rowCount(), 3);
    auto row = [&](int r, int role) { return model->index(r, 0).data(role); };
    // Without a title of its own, a row is headed by the day the note was created.
    QCOMPARE(row(0, NotesListModel::TitleRole).toString(), QString::fromStdString(toDateString(plain.createdAt)));
    // The excerpt is the first 20 characters of the first line followed by three dots; the second
    // line does not appear.
    QCOMPARE(row(0, NotesListModel::SubtitleRole).toString(), QString("First line that is r..."));
    QCOMPARE(row(0, NotesListModel::EmotionRole).toString(), QString("joy"));
    QCOMPARE(row(1, NotesListModel::TitleRole).toString(), QString("Holiday"));
    QCOMPARE(row(1, NotesListModel::SubtitleRole).toString(), QString());
    // No label means an invalid value, not an empty string.
    QVERIFY(!row(1, NotesListModel::EmotionRole).isValid());
    // The text starts with a line break, so its first line is empty and so is the excerpt.
    QCOMPARE(row(2, NotesListModel::SubtitleRole).toString(), QString());
    QCOMPARE(w.list()->bar()->addButton()->accessibleName(), QString("Add note"));
  }

  void pullToRefreshOnlyWritesRefresh() {
    Workspace w;
    w.store->addNote();
    Workspace::settle();
    w.clickRow(0);
    NoteItemPtr selected = w.selected();
    // Noted before the first pull; the same count at the end shows that refreshing does not render
    // the page again.
    int renders = w.renders;
    QWidget* viewport = w.list()->view()->viewport();

    std::string out = captureStdout([&] {
      // Wheel past the top.
      wheel(viewport, 120);
      // Two notches make one pull: the output must hold a single "Refresh" line, not two.
      wheel(viewport, 120);
      QVERIFY(w.list()->isRefreshing());
    });
    QCOMPARE(out, std::string("Refresh\n"));
    // Waits for the first refresh to end, so that the drag below starts a new one and does not
    // fall into it.
    QTRY_VERIFY(!w.list()->isRefreshing());

    out = captureStdout([&] {
      // Drag down from the top.
      QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(50, 10));
      // After the press at y = 10 the pointer goes down in steps of 10 to 150, a way of 140
      // pixels. Each move carries the left button as held, which makes it a drag and not a hover.
      for (int y = 20; y <= 150; y += 10) {
        QMouseEvent move(QEvent::MouseMove, QPointF(50, y), viewport->mapToGlobal(QPointF(50, y)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
      }
      QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(50, 150));
    });
    QCOMPARE(out, std::string("Refresh\n"));
    QTRY_VERIFY(!w.list()->isRefreshing());

    out = captureStdout([&] {
      w.list()->view()->setFocus();
      QTest::keyClick(w.list()->view(), Qt::Key_F5);
    });
    QCOMPARE(out, std::string("Refresh\n"));

    // A single small nudge is not a pull.
    out = captureStdout([&] { wheel(viewport, 30); });
    // 30 is a quarter of a notch, too little to start a refresh.
    QCOMPARE(out, std::string());

    Workspace::settle();
    // Three refreshes later the selection, the render count and the stored notes are as they were.
    QCOMPARE(w.selected(), selected);
    QCOMPARE(w.renders, renders);
    QCOMPARE(w.store->rows().size(), size_t(1));
  }

  void scrollPositionSurvivesRenderings() {
    Workspace w(1200, 600);
    auto t0 = currentDateTime();
    for (int i = 0; i < 300; ++i)
      w.store->updateNote(noteWith("note " + std::to_string(i), std::nullopt, t0 - std::chrono::minutes(i)));
    Workspace::settle();
    QScrollBar* bar = w.list()->view()->verticalScrollBar();
    // The middle of the range leaves room for a wrong jump in either direction to be noticed.
    bar->setValue(bar->maximum() / 2);

    // A save renders the page again with fresh items.
    auto* model = w.list()->view()->model();
    QModelIndex top = w.list()->view()->indexAt(QPoint(5, 5));
    w.clickRow(top.row());
    // A little after a click the view brings a half-hidden clicked row into view.
    QListView* view = w.list()->view();
    // Waited for before the position is read, because this small scroll after the click would
    // otherwise look like a jump caused by the save.
    QTRY_VERIFY_WITH_TIMEOUT(view->viewport()->rect().contains(view->visualRect(model->index(top.row(), 0))), 20000);
    int position = bar->value();
    QVERIFY(position > 0);
    QTest::keyClicks(w.editor(), " edited");
    // The typing reaches the store as one save after the editor's delay.
    QTRY_COMPARE_WITH_TIMEOUT(w.savedTexts.size(), size_t(1), 20000);

    Workspace::settle();
    QCOMPARE(bar->value(), position);
    // The edited note keeps its row: rows are ordered by creation, so a later edit does not move
    // it to the top.
    QVERIFY(model->index(top.row(), 0).data(NotesListModel::SubtitleRole).toString().contains("edited"));
    QVERIFY(w.rowSelected(top.row()));
  }

  // A search over many notes scrolls to its last match, whose row shows the
  // words around the match; a note written meanwhile joins at the head.
  void aLargeSearchScrollsToItsLastMatch() {
    Workspace w(1200, 600);
    // An hour back, so that the note added at the end of the test is newer than all of these and
    // lands in row 0.
    const DateTime t0 = currentDateTime() - std::chrono::hours(1);
    std::vector<Note> notes;
    // Even numbers get "tulips" and odd ones "roses", so 300 of the 600 match. A higher number
    // means an older note, which makes 598 the last match.
    for (int i = 0; i < 600; ++i)
      notes.push_back(noteWith(i % 2 ? "roses " + std::to_string(i) : "a long day, then tulips " + std::to_string(i),
                               std::nullopt, t0 - std::chrono::minutes(i)));
    w.store->importNotes(notes);
    w.sidebar.setNotesFilter({.query = "tulip"});
    Workspace::settle();
    QListView* view = w.list()->view();
    QCOMPARE(view->model()->rowCount(), 300);
    view->scrollToBottom();
    // Asks for the row actually drawn just above the bottom edge, so the view must really have
    // reached row 299 and not only counted it.
    const QModelIndex last = view->indexAt(QPoint(5, view->viewport()->height() - 5));
    QCOMPARE(last.row(), 299);
    QCOMPARE(last.data(NotesListModel::UuidRole).toString(), QString::fromStdString(notes[598].uuid));
    // The word starts at the 18th character, so a plain excerpt of 20 would break it off after
    // "tul". The excerpt drops the leading "a " for an ellipsis and keeps the whole match.
    QCOMPARE(last.data(NotesListModel::SubtitleRole).toString(), QString("…long day, then tulips 598"));
    QVERIFY(!last.data(NotesListModel::MatchesRole).toList().isEmpty());

    const Note added = noteWith("tulips again", std::nullopt, currentDateTime());
    w.store->updateNote(added);
    Workspace::settle();
    QCOMPARE(view->model()->rowCount(), 301);
    QCOMPARE(view->model()->index(0, 0).data(NotesListModel::UuidRole).toString(), QString::fromStdString(added.uuid));
    // The new head pushes the old last match from row 299 to row 300.
    QCOMPARE(view->model()->index(300, 0).data(NotesListModel::UuidRole).toString(),
             QString::fromStdString(notes[598].uuid));
  }

  // An empty list says how to begin, or that the filters leave nothing; it
  // says nothing while the journal is still being read.
  void anEmptyListSaysWhy() {
    Workspace w;
    QLabel* empty = w.list()->emptyLabel();
    // Polled, because the label stays hidden until the journal has been read.
    QTRY_VERIFY(empty->isVisible());
    QCOMPARE(empty->text(), QString("No entries yet. Press Ctrl+N to write the first one."));
    // The view carries the same words for screen readers, and loses them below once there is a
    // row.
    QCOMPARE(w.list()->view()->accessibleDescription(), empty->text());

    const DateTime t0 = currentDateTime();
    w.store->updateNote(noteWith("a walk by the sea", std::nullopt, t0));
    Workspace::settle();
    QVERIFY(!empty->isVisible());
    QCOMPARE(w.list()->view()->accessibleDescription(), QString());

    // The only note is from the day of t0, so the day before is certain to be empty.
    const LocalDay yesterday = localDay(t0) - std::chrono::days{1};
    // The day's own message is for a day filter standing alone; once words are added, or with a
    // tag, the general one is used.
    const struct {
      const char* name;
      NoteFilter filter;
      QString text;
    } cases[] = {
        {"words found nowhere", {.query = "zebra"}, "No entries match"},
        {"a day with nothing", {.day = yesterday}, "No entries on this day"},
        {"a day and words", {.query = "zebra", .day = localDay(t0)}, "No entries match"},
        {"a tag nobody has", {.tag = "garden"}, "No entries match"},
    };
    for (const auto& c : cases) {
      // Replaces the whole filter, so nothing of the previous case carries over.
      w.sidebar.setNotesFilter(c.filter);
      Workspace::settle();
      QVERIFY2(empty->isVisible(), c.name);
      QCOMPARE(empty->text(), c.text);
    }
    w.sidebar.setNotesFilter({});
    Workspace::settle();
    QVERIFY(!empty->isVisible());
    QCOMPARE(emptyListText({}, true), QString());
  }
};

QTEST_MAIN(NotesListTest)
#include "notes_list_test.moc"
