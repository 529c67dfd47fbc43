// SPDX-License-Identifier: GPL-3.0-or-later
// Spelling in the note editor, with the real Enchant and its en_US dictionary.
// The personal word list lives in a configuration folder of this test's own.
#include <QMenu>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>

#include "components/notes/editor_spelling.h"
#include "components/notes/spell_highlighter.h"
#include "notes_fixture.h"
#include "spell/spell_checker.h"

using namespace penwick;
using penwick::testing::Workspace;

namespace {

// Returns the wavy-underlined words in document order, with repeats kept, so a test can compare
// the exact list.
QStringList markedWords(QTextEdit* editor) {
  // Words the dictionary has not been asked about yet are finished first.
  if (auto* h = editor->findChild<SpellHighlighter*>()) {
    // Checks still open after a minute give a text that no expected list contains, so the caller's
    // comparison fails with a readable reason.
    if (!QTest::qWaitFor([h] { return !h->hasPendingChecks(); }, 60000)) return {"<still checking>"};
  }
  QStringList out;
  for (QTextBlock b = editor->document()->begin(); b.isValid(); b = b.next()) {
    // These are the formats laid over the text when it is drawn, not the character formats of the
    // document itself. Their ranges count from the start of the block, which is why mid() works on
    // the block's own text.
    for (const QTextLayout::FormatRange& r : b.layout()->formats()) {
      if (r.format.underlineStyle() == QTextCharFormat::WaveUnderline) out << b.text().mid(r.start, r.length);
    }
  }
  return out;
}

// Types text into the editor: ASCII as keys, the rest as an input method commits it.
void type(QTextEdit* editor, const QString& text) {
  editor->setFocus();
  for (qsizetype i = 0; i < text.size();) {
    // A line break is sent as the Return key, so the editor starts a new paragraph as it would for
    // a user.
    if (text[i] == u'\n') {
      QTest::keyClick(editor, Qt::Key_Return);
      ++i;
      continue;
    }
    if (text[i].unicode() < 128) {
      QTest::keyClick(editor, text[i++].toLatin1());
      continue;
    }
    // Collects the whole run of non-ASCII text into one commit. Both halves of a surrogate pair
    // are above 127, so a character outside the basic plane is never split.
    qsizetype end = i;
    while (end < text.size() && text[end].unicode() >= 128) ++end;
    QInputMethodEvent commit;
    commit.setCommitString(text.mid(i, end - i));
    QCoreApplication::sendEvent(editor, &commit);
    i = end;
  }
  // Lets work that was queued by the keystrokes run before the caller looks at the marks.
  QCoreApplication::processEvents();
}

// Finds the menu among the editor's children. Only a visible one counts, as a menu closed earlier
// may still exist.
QMenu* openMenu(QTextEdit* editor) {
  for (QMenu* menu : editor->findChildren<QMenu*>()) {
    if (menu->isVisible()) return menu;
  }
  return nullptr;
}

// Separators become "|", so that the grouping of the menu can be compared along with its entries.
QStringList actionTexts(QMenu* menu) {
  QStringList out;
  for (QAction* a : menu->actions()) out << (a->isSeparator() ? QStringLiteral("|") : a->text());
  return out;
}

QAction* action(QMenu* menu, const QString& text) {
  for (QAction* a : menu->actions()) {
    if (a->text() == text) return a;
  }
  return nullptr;
}

// Right-clicks the word that starts at `position`.
void rightClick(QTextEdit* editor, int position) {
  QTextCursor c(editor->document());
  // One character into the word puts the point between its first two letters, clear of the space
  // before it.
  c.setPosition(position + 1);
  const QPoint at = editor->cursorRect(c).center();
  // The event goes to the viewport, so its position is in viewport coordinates, the same ones
  // cursorRect() uses.
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, editor->viewport()->mapToGlobal(at));
  QCoreApplication::sendEvent(editor->viewport(), &event);
}

}  // namespace

class SpellingTest : public QObject {
  Q_OBJECT

 private slots:
  void marksMisspeltWordsOnly_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("marked");
    QTest::newRow("misspelt and correct") << "I am hapy today" << QStringList{"hapy"};
    QTest::newRow("several paragraphs") << "Good mrning\nall is wel\nfine" << QStringList{"mrning", "wel"};
    QTest::newRow("addresses") << "see https://exmple.org/wrld and ann@exmple.org or www.wrld.com" << QStringList{};
    QTest::newRow("numbers and codes") << "12345 3,000 1st abc123 NASA wrld" << QStringList{"wrld"};
    QTest::newRow("other scripts") << QString::fromUtf16(u"\u043f\u0440\u0438\u0432\u0435\u0442 \u65e5\u672c fine") << QStringList{};
  }
  void marksMisspeltWordsOnly() {
    QFETCH(QString, text);
    QFETCH(QStringList, marked);
    Workspace w;
    w.add();
    type(w.editor(), text);
    // Moving to the start of the note ends the typing of the last word. Without it, a misspelt
    // word at the very end, such as "wrld" in the row with codes, would stay unmarked.
    QTest::keyClick(w.editor(), Qt::Key_Home, Qt::ControlModifier);  // done typing
    QCOMPARE(markedWords(w.editor()), marked);
    // Marks are drawn over the text: the typing is the only undo step, and the
    // saved text is exactly what was typed.
    QVERIFY(w.editor()->document()->isUndoAvailable());
    // All the keystrokes together must lead to a single save, so the wait is for a count of
    // exactly one.
    QTRY_COMPARE_WITH_TIMEOUT(w.savedTexts.size(), size_t(1), 20000);
    QCOMPARE(QString::fromStdString(w.savedTexts[0]), text);
  }

  void theWordBeingTypedIsMarkedOnceTheUserMovesOn() {
    Workspace w;
    w.add();
    type(w.editor(), "so hapy");
    // The cursor still stands right behind "hapy", so the word counts as unfinished.
    QCOMPARE(markedWords(w.editor()), QStringList{});
    type(w.editor(), " and wrld");
    QCOMPARE(markedWords(w.editor()), QStringList{"hapy"});
    // One step left puts the cursor inside "wrld" without changing any text, and that is enough to
    // end the typing.
    QTest::keyClick(w.editor(), Qt::Key_Left);
    QCOMPARE(markedWords(w.editor()), (QStringList{"hapy", "wrld"}));
    // Coming back to the end of a word is not typing it.
    QTest::keyClick(w.editor(), Qt::Key_End);
    QCOMPARE(markedWords(w.editor()), (QStringList{"hapy", "wrld"}));
    // Leaving the editor ends the typing too.
    type(w.editor(), " mor");
    w.pane()->bar()->classifyButton()->setFocus();
    QCOMPARE(markedWords(w.editor()), (QStringList{"hapy", "wrld", "mor"}));
  }

  void storedNoteIsMarkedWhenOpened() {
    Workspace w;
    w.add();
    type(w.editor(), "a wrld of words");
    QTRY_COMPARE_WITH_TIMEOUT(w.savedTexts.size(), size_t(1), 20000);
    // The new note takes the top row and moves the first one to row 1. Clicking that row loads the
    // stored text into the editor again.
    w.add();
    w.clickRow(1);
    QCOMPARE(w.editor()->toPlainText(), QString("a wrld of words"));
    QTRY_COMPARE(markedWords(w.editor()), QStringList{"wrld"});
    // Neither loading the note nor marking it may leave a step that the user could undo.
    QVERIFY(!w.editor()->document()->isUndoAvailable());
  }

  void choosingASuggestionReplacesTheWordAndSaves() {
    Workspace w;
    w.add();
    const std::string uuid = w.selected()->uuid;
    type(w.editor(), "I am hapy today");
    QTRY_COMPARE_WITH_TIMEOUT(w.storedText(uuid), std::string("I am hapy today"), 20000);

    rightClick(w.editor(), 5);
    QMenu* menu = openMenu(w.editor());
    QVERIFY(menu);
    // Suggestions, then what to do with the word, then the standard entries.
    const QStringList texts = actionTexts(menu);
    // The first separator's index is also the number of suggestions. With three of them, entries 0
    // to 2 are suggestions, 3 to 6 are the separators and the two word actions, and the standard
    // entries start at 7. A menu without separators gives -1 and fails the next check.
    const int bar = static_cast<int>(texts.indexOf("|"));
    QVERIFY2(bar >= 1 && bar <= SpellChecker::kMaxSuggestions, qPrintable(texts.join(", ")));
    QVERIFY2(texts.mid(0, bar).contains("happy"), qPrintable(texts.join(", ")));
    QCOMPARE(texts.mid(bar, 4), (QStringList{"|", "Add to dictionary", "Ignore", "|"}));
    // A newly made standard menu belongs to the caller, hence the unique_ptr. Only the texts are
    // compared, not which entries are enabled.
    std::unique_ptr<QMenu> standard(w.editor()->createStandardContextMenu());
    QCOMPARE(texts.mid(bar + 4), actionTexts(standard.get()));

    action(menu, "happy")->trigger();
    menu->close();
    QCOMPARE(w.editor()->toPlainText(), QString("I am happy today"));
    QCOMPARE(markedWords(w.editor()), QStringList{});
    QTRY_COMPARE_WITH_TIMEOUT(w.storedText(uuid), std::string("I am happy today"), 20000);

    // One undo step brings the word back, and that saves too.
    w.editor()->undo();
    QCOMPARE(w.editor()->toPlainText(), QString("I am hapy today"));
    QTRY_COMPARE_WITH_TIMEOUT(w.storedText(uuid), std::string("I am hapy today"), 20000);
  }

  void keyboardOpensTheMenuForTheWordAtTheCursor_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Menu key") << int(Qt::Key_Menu) << int(Qt::NoModifier);
    QTest::newRow("Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier);
  }
  void keyboardOpensTheMenuForTheWordAtTheCursor() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    Workspace w;
    w.add();
    type(w.editor(), "so hapy");
    // The cursor is at the end of the word, which has no mark yet because it is still being typed.
    // The menu must offer corrections all the same.
    QTest::keyClick(w.editor(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QMenu* menu = openMenu(w.editor());
    QVERIFY(menu);
    QVERIFY(action(menu, "happy"));
    QVERIFY(action(menu, "Ignore"));
    // The key that opens the menu must not insert anything.
    QCOMPARE(w.editor()->toPlainText(), QString("so hapy"));
    menu->close();
  }

  void aCorrectWordGetsOnlyTheStandardMenu() {
    Workspace w;
    w.add();
    type(w.editor(), "happy days");
    rightClick(w.editor(), 0);
    QMenu* menu = openMenu(w.editor());
    QVERIFY(menu);
    QVERIFY(!action(menu, "Ignore"));
    QVERIFY(!action(menu, "Add to dictionary"));
    menu->close();
  }

  void withoutADictionaryNothingIsMarkedOrOffered() {
    SpellChecker none({"zz_ZZ"});
    QTextEdit editor;
    // The editor owns this object as its parent. The checker is declared before the editor, so it
    // is still there when both are destroyed.
    new EditorSpelling(&editor, none);
    editor.show();
    type(&editor, "I am hapy");
    QCOMPARE(markedWords(&editor), QStringList{});
    QTest::keyClick(&editor, Qt::Key_F10, Qt::ShiftModifier);
    QMenu* menu = openMenu(&editor);
    QVERIFY(menu);
    QVERIFY(!action(menu, "Ignore"));
    menu->close();
  }

  void aLongNoteIsMarkedOverSeveralTurns() {
    // Ten thousand different made-up words: far more than one turn may ask about.
    QString text;
    QStringList words;
    for (int i = 0; i < 10000; ++i) {
      QString word = QStringLiteral("zq");
      // Writes i in base 20 with the letters b to u, lowest digit first and at least two digits: 0
      // gives "zqbb", 1 gives "zqcb" and 20 gives "zqbc". Each number therefore gets a word of its
      // own, so no answer can be reused for another word.
      for (int n = i; n > 0 || word.size() < 4; n /= 20) word += QChar(u'b' + n % 20);
      words << word;
      // Every fiftieth word ends a paragraph, which makes 200 paragraphs.
      text += word + (i % 50 == 49 ? u'\n' : u' ');
    }
    SpellChecker checker({"en_US"});
    QTextEdit editor;
    auto* spelling = new EditorSpelling(&editor, checker);
    editor.setPlainText(text);
    QCoreApplication::processEvents();
    // After one round of events some words must still be waiting; this shows that the work is
    // split up. markedWords() then waits for the rest and compares all ten thousand in order.
    QVERIFY(spelling->highlighter()->hasPendingChecks());
    QCOMPARE(markedWords(&editor), words);
    QVERIFY(!editor.document()->isUndoAvailable());
  }

  void addingOrIgnoringRemovesTheMark_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("keptForLater");
    QTest::newRow("Add to dictionary") << "Add to dictionary" << "Plimsquart" << true;
    QTest::newRow("Ignore") << "Ignore" << "zorblatt" << false;
  }
  void addingOrIgnoringRemovesTheMark() {
    QFETCH(QString, entry);
    QFETCH(QString, word);
    QFETCH(bool, keptForLater);
    Workspace w;
    w.add();
    // The word stands in two paragraphs, but the menu is opened on the first only. The action must
    // clear both marks and leave the one on "wrld".
    type(w.editor(), "first " + word + "\nand " + word + " wrld again");
    QCOMPARE(markedWords(w.editor()), (QStringList{word, word, "wrld"}));
    // Taken before the action, so that the later comparison shows that removing marks adds no undo
    // step.
    const int undoSteps = w.editor()->document()->availableUndoSteps();
    rightClick(w.editor(), 6);
    QMenu* menu = openMenu(w.editor());
    QVERIFY(menu);
    action(menu, entry)->trigger();
    menu->close();
    QCOMPARE(markedWords(w.editor()), QStringList{"wrld"});
    QCOMPARE(w.editor()->document()->availableUndoSteps(), undoSteps);
    QCOMPARE(w.editor()->toPlainText(), "first " + word + "\nand " + word + " wrld again");

    QFile list(QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath("enchant/en_US.dic"));
    // A list file that does not exist counts as not listed, which is a valid result for "Ignore".
    const bool listed = list.open(QIODevice::ReadOnly) && list.readAll().contains(word.toUtf8());
    QCOMPARE(listed, keptForLater);
  }
};

// Written out instead of using QTEST_MAIN, because the environment has to be set before the
// application object and the first use of Enchant. The folder is declared first, so it is removed
// only after the application and the test object are gone.
int main(int argc, char** argv) {
  // The user's own word list and language stay out of it.
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  qputenv("LANGUAGE", "en_US");
  QApplication app(argc, argv);
  SpellingTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "spelling_test.moc"
