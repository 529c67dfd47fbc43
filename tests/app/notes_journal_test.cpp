// SPDX-License-Identifier: GPL-3.0-or-later
// Living with many notes: deleting with undo, leaving an empty new note,
// searching and filtering the list, and how rows read.
#include <QAbstractButton>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>

#include "base/display_text.h"
#include "components/notes/note_row_delegate.h"
#include "components/notes/search_bar.h"
#include "components/notes/undo_notice.h"
#include "notes_fixture.h"
#include "theme.h"

using namespace penwick;
using penwick::testing::Workspace;

namespace {

DateTime day(int d, int hour = 9) { return DateTime{} + std::chrono::days(19700 + d) + std::chrono::hours(hour); }

// Stores notes with the given texts, labels and days; the first is the oldest.
void fill(Workspace& w, const std::vector<std::tuple<const char*, const char*, const char*>>& notes) {
  int d = 0;
  for (auto [text, emotion, sentiment] : notes) {
    Note n{"note-" + std::to_string(d), day(d), day(d), text};
    if (emotion) n.emotionLabel = emotion;
    if (sentiment) n.sentimentLabel = sentiment;
    w.store->restoreNote(n);
    ++d;
  }
  Workspace::settle();
}

QStringList rowUuids(Workspace& w) {
  QStringList out;
  auto* model = w.list()->view()->model();
  for (int i = 0; i < model->rowCount(); ++i) out << model->index(i, 0).data(NotesListModel::UuidRole).toString();
  return out;
}

}  // namespace

class NotesJournalTest : public QObject {
  Q_OBJECT

 private slots:
  void deleteAndUndo_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Delete key on the row") << "key";
    QTest::newRow("Delete note in the pane's header") << "button";
    QTest::newRow("the row's menu") << "menu";
  }
  void deleteAndUndo() {
    QFETCH(QString, how);
    Workspace w;
    fill(w, {{"first", "joy", "POSITIVE"}, {"second", "fear", "NEGATIVE"}, {"third", nullptr, nullptr}});
    Note target = *w.store->find("note-1");
    target.actualEmotionLabel = "love";  // a user's own label comes back too
    const Note before = w.store->restoreNote(target);
    Workspace::settle();
    QCOMPARE(rowUuids(w), QStringList({"note-2", "note-1", "note-0"}));

    if (how == "key") {
      QListView* view = w.list()->view();
      view->setFocus();
      view->setCurrentIndex(view->model()->index(1, 0));
      QTest::keyClick(view, Qt::Key_Delete);
    } else if (how == "button") {
      w.clickRow(1);
      QAbstractButton* button = w.pane()->bar()->deleteButton();
      QCOMPARE(button->accessibleName(), QString("Delete note"));
      QTest::mouseClick(button, Qt::LeftButton);
    } else {
      std::unique_ptr<QMenu> menu(w.list()->makeRowMenu(1));
      QAction* remove = nullptr;
      for (QAction* a : menu->actions())
        if (a->text() == "Delete note") remove = a;
      QVERIFY(remove);
      remove->trigger();
    }
    Workspace::settle();

    QVERIFY(!w.store->find("note-1"));
    QCOMPARE(rowUuids(w), QStringList({"note-2", "note-0"}));
    // The keyboard goes on to the next row; the open note deleted, that row's note opens.
    QVERIFY(w.list()->view()->hasFocus());
    QCOMPARE(w.list()->view()->currentIndex().row(), 1);
    if (how == "button") {
      QVERIFY(w.selected());
      QCOMPARE(w.selected()->uuid, std::string("note-0"));
    } else {
      QVERIFY(!w.selected());
    }
    UndoNotice* notice = w.screen->notice();
    QVERIFY(notice->isVisible());
    QCOMPARE(notice->label()->text(), QString("Note deleted"));
    QCOMPARE(notice->undoButton()->accessibleName(), QString("Undo"));

    QTest::mouseClick(notice->undoButton(), Qt::LeftButton);
    Workspace::settle();
    QVERIFY(!notice->isVisible());
    QVERIFY(w.store->find("note-1"));
    QCOMPARE(*w.store->find("note-1"), before);
    QCOMPARE(rowUuids(w), QStringList({"note-2", "note-1", "note-0"}));
  }

  void deletingWhileASaveWaitsDoesNotBringTheNoteBack() {
    Workspace w;
    fill(w, {{"keep me", nullptr, nullptr}});
    w.clickRow(0);
    w.editor()->moveCursor(QTextCursor::End);
    QTest::keyClicks(w.editor(), " and more");
    QTest::mouseClick(w.pane()->bar()->deleteButton(), Qt::LeftButton);
    QTest::qWait(TextEditor::kSaveDelayMs + 200);
    QVERIFY(!w.store->find("note-0"));
    // Undo brings back what had been typed.
    QTest::mouseClick(w.screen->notice()->undoButton(), Qt::LeftButton);
    QCOMPARE(w.storedText("note-0"), std::string("keep me and more"));
  }

  void emptyNewNoteIsDiscardedWhenLeft_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("leave");
    QTest::addColumn<bool>("kept");
    QTest::newRow("empty, another row opened") << "" << "row" << false;
    QTest::newRow("empty, Done") << "" << "done" << false;
    QTest::newRow("empty, another new note") << "" << "add" << false;
    QTest::newRow("written, another row opened") << "x" << "row" << true;
    QTest::newRow("written, Done") << "words" << "done" << true;
  }
  void emptyNewNoteIsDiscardedWhenLeft() {
    QFETCH(QString, typed);
    QFETCH(QString, leave);
    QFETCH(bool, kept);
    Workspace w;
    fill(w, {{"older", nullptr, nullptr}});
    w.add();
    const std::string uuid = w.selected()->uuid;
    if (!typed.isEmpty()) QTest::keyClicks(w.editor(), typed);
    if (leave == "row")
      w.clickRow(1);
    else if (leave == "done")
      QTest::mouseClick(w.pane()->bar()->doneButton(), Qt::LeftButton);
    else
      w.add();
    Workspace::settle();
    QCOMPARE(w.store->find(uuid).has_value(), kept);
    QVERIFY(!w.screen->notice()->isVisible());  // nothing the user made was lost
    if (kept) QCOMPARE(w.storedText(uuid), typed.toStdString());
  }

  void searchNarrowsTheListAndMarksTheWords() {
    Workspace w;
    fill(w, {{"Walked to the café", "joy", "POSITIVE"},
             {"rain all day", "sadness", "NEGATIVE"},
             {"first line\nthen a long WALK by the sea", "joy", "NEGATIVE"},
             {"sleepwalking again", "fear", "NEGATIVE"}});
    SearchBar* bar = w.list()->searchBar();
    QCOMPARE(bar->field()->accessibleName(), QString("Search notes"));
    QTest::keyClicks(bar->field(), "wa");
    QCOMPARE(rowUuids(w), QStringList({"note-2", "note-0"}));
    QTest::keyClicks(bar->field(), "lk cafe");
    QCOMPARE(rowUuids(w), QStringList({"note-0"}));
    // The matched words are marked in the row's excerpt.
    QModelIndex row = w.list()->view()->model()->index(0, 0);
    QCOMPARE(row.data(NotesListModel::SubtitleRole).toString(), QString("Walked to the café"));
    QVariantList marks = row.data(NotesListModel::MatchesRole).toList();
    QCOMPARE(marks, QVariantList({QPoint(0, 6), QPoint(14, 4)}));

    // A match on a later line shows that line.
    bar->field()->clear();
    QTest::keyClicks(bar->field(), "walk");
    QCOMPARE(w.list()->view()->model()->index(0, 0).data(NotesListModel::SubtitleRole).toString(),
             QString("then a long WALK by the sea"));

    QTest::keyClick(bar->field(), Qt::Key_Escape);
    QCOMPARE(bar->field()->text(), QString());
    QCOMPARE(rowUuids(w).size(), 4);
    QVERIFY(w.list()->view()->model()->index(0, 0).data(NotesListModel::MatchesRole).toList().isEmpty());
  }

  void filtersNarrowTheList() {
    Workspace w;
    fill(w, {{"a", "joy", "POSITIVE"}, {"b", "joy", "NEGATIVE"}, {"c", "fear", "NEGATIVE"}, {"d", nullptr, nullptr}});
    SearchBar* bar = w.list()->searchBar();
    QTest::mouseClick(bar->filtersButton(), Qt::LeftButton);
    QVERIFY(bar->emotionBox()->isVisible());
    bar->emotionBox()->setCurrentIndex(bar->emotionBox()->findData("joy"));
    QCOMPARE(rowUuids(w), QStringList({"note-1", "note-0"}));
    bar->sentimentBox()->setCurrentIndex(bar->sentimentBox()->findData("NEGATIVE"));
    QCOMPARE(rowUuids(w), QStringList({"note-1"}));
    bar->emotionBox()->setCurrentIndex(0);
    bar->sentimentBox()->setCurrentIndex(0);
    // Both ends of the range count whole days.
    auto date = [](int d) {
      auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(day(d).time_since_epoch()).count();
      return QDateTime::fromMSecsSinceEpoch(ms).date();
    };
    bar->fromEdit()->setDate(date(1));
    bar->untilEdit()->setDate(date(2));
    QCOMPARE(rowUuids(w), QStringList({"note-2", "note-1"}));
    // Another page sets the emotion the same way a tile would, and the bar shows it.
    w.sidebar.showNotesWithEmotion("fear");
    Workspace::settle();
    QCOMPARE(rowUuids(w), QStringList({"note-2"}));
    QCOMPARE(bar->emotionBox()->currentData().toString(), QString("fear"));
    QCOMPARE(bar->fromEdit()->date(), bar->fromEdit()->minimumDate());
    // A new note clears the filters, so it shows in the list.
    w.add();
    QCOMPARE(rowUuids(w).size(), 5);
    QCOMPARE(bar->emotionBox()->currentIndex(), 0);
    QCOMPARE(rowUuids(w).front(), QString::fromStdString(w.selected()->uuid));
  }

  // Every row's date takes the same form: the fullest whose longest date fits
  // the column, so a short month's date never stands in full above a long one
  // cut short.
  void rowDatesTakeOneFormForTheWholeColumn() {
    Workspace w;
    fill(w, {{"x", nullptr, nullptr}});
    const QFont font = sizedFont(fontSizes::rowTitle, QFont::DemiBold, w.list()->view()->font());
    auto widest = [&](DateForm form) {
      int most = 0;
      for (DateTime t : widestDateSamples())
        most = std::max(most, QFontMetrics(font).horizontalAdvance(QString::fromStdString(formatDate(t, form))));
      return most;
    };
    QCOMPARE(NoteRowDelegate::dateForm(4000, font), DateForm::kFull);
    QCOMPARE(NoteRowDelegate::dateForm(10, font), DateForm::kNumeric);
    DateForm before = DateForm::kFull;
    for (int width = 400; width > 40; width -= 5) {
      const DateForm form = NoteRowDelegate::dateForm(width, font);
      QVERIFY2(widest(form) <= width || form == DateForm::kNumeric, qPrintable(QString::number(width)));
      QVERIFY(int(form) >= int(before));  // narrower never gets a fuller form
      before = form;
    }
    // At the window's default size the list column holds the numeric form whole.
    const int column = (1100 - 200) * NotesScreen::kPaneProportion / 100;
    QVERIFY(widest(DateForm::kNumeric) <= NoteRowDelegate::textWidth(column - 2));
  }

  void noRowLooksSelectedAfterTheNarrowPageCloses() {
    Workspace w(500);
    fill(w, {{"a", nullptr, nullptr}, {"b", nullptr, nullptr}});
    w.clickRow(1);
    QVERIFY(w.page());
    w.screen->columns()->closePage();
    Workspace::settle();
    QVERIFY(!w.rowSelected(0) && !w.rowSelected(1));
    // The row under the keyboard is not shaded either: the mouse chose it.
    QVERIFY(!w.list()->view()->property("keyboardRow").toBool());
  }
};

QTEST_MAIN(NotesJournalTest)
#include "notes_journal_test.moc"
