// SPDX-License-Identifier: GPL-3.0-or-later
// The editor hands back exactly the text it was given plus the user's edits:
// no character the user did not touch is folded or rewritten.
#include <QTextDocument>
#include <QtTest>

#include <string>

#include "components/notes/text_editor.h"

using namespace penwick;

namespace {
// Runs a short sequence of keys on an editor opened on `initial` and returns
// what it saves.
std::string edit(const std::string& initial, const std::function<void(TextEditor&)>& keys) {
  std::string saved = "<nothing saved>";
  TextEditor editor({initial, false, [&saved](const std::string& text) { saved = text; }});
  editor.show();
  keys(editor);
  editor.debouncer().flush();
  return saved;
}

void typeAtEnd(TextEditor& e, const char* text) {
  QTest::keyClick(&e, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClicks(&e, text);
}
}  // namespace

class TextEditorTest : public QObject {
  Q_OBJECT

 private slots:
  void keepsEveryCharacterItDidNotChange_data() {
    QTest::addColumn<QByteArray>("initial");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray nbsp = "\xC2\xA0", ls = "\xE2\x80\xA8", ps = "\xE2\x80\xA9";
    QTest::newRow("no-break spaces and CRLF") << "caf\xC3\xA9" + nbsp + "au" + nbsp + "lait\r\nsecond line"
                                              << "caf\xC3\xA9" + nbsp + "au" + nbsp + "lait\r\nsecond line!";
    QTest::newRow("lone CR") << QByteArray("one\rtwo\rthree") << QByteArray("one\rtwo\rthree!");
    QTest::newRow("line and paragraph separators") << "a" + ls + "b" + ps + "c" << "a" + ls + "b" + ps + "c!";
    QTest::newRow("tabs") << QByteArray("\tindented\t\tcolumns\t") << QByteArray("\tindented\t\tcolumns\t!");
    QTest::newRow("emoji and combining marks")
        << QByteArray("\xF0\x9F\x98\x80 e\xCC\x81\xCC\xA7 \xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB")
        << QByteArray("\xF0\x9F\x98\x80 e\xCC\x81\xCC\xA7 \xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB!");
    QTest::newRow("mixed breaks, blank lines, final break")
        << QByteArray("a\r\n\r\nb\n\rc\r\n") << QByteArray("a\r\n\r\nb\n\rc\r\n!");
    // Shown as paragraphs of a few thousand characters; the text stays one line.
    const QByteArray word(20000, 'x'), words = QByteArray("lorem ipsum ").repeated(2000);
    const QByteArray emoji = QByteArray("\xF0\x9F\x8C\x8A").repeated(6000);
    QTest::newRow("one word of 20,000 letters") << word + "\r\n" + word << word + "\r\n" + word + "!";
    QTest::newRow("a line of 24,000 characters of words") << words + "\n" << words + "\n!";
    QTest::newRow("a line of 6,000 emoji") << emoji << emoji + "!";
  }
  void keepsEveryCharacterItDidNotChange() {
    QFETCH(QByteArray, initial);
    QFETCH(QByteArray, expected);
    QCOMPARE(QByteArray::fromStdString(edit(initial.toStdString(), [](TextEditor& e) { typeAtEnd(e, "!"); })),
             expected);
  }

  // A line of megabytes is not laid out as one paragraph; the text stays exact.
  void longLinesAreShownInParagraphsOfTheirOwn() {
    const std::string line(100000, 'x');
    TextEditor editor({line, false, {}});
    QVERIFY(editor.document()->blockCount() >= 20);
    QCOMPARE(editor.wordWrapMode(), QTextOption::WrapAnywhere);
    QCOMPARE(editor.text().toStdString(), line);
    TextEditor plain({"a line of words\nand another", false, {}});
    QCOMPARE(plain.document()->blockCount(), 2);
    QCOMPARE(plain.wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
  }

  void returnTwiceLeavesABlankLine_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
  }
  void returnTwiceLeavesABlankLine() {
    QFETCH(int, key);
    QCOMPARE(edit("one",
                  [key](TextEditor& e) {
                    QTest::keyClick(&e, Qt::Key_End, Qt::ControlModifier);
                    QTest::keyClick(&e, Qt::Key(key));
                    QTest::keyClick(&e, Qt::Key(key));
                    QTest::keyClicks(&e, "two");
                  }),
             std::string("one\n\ntwo"));
  }

  void editsBetweenBreaksKeepTheOthers() {
    // A new line typed by the user is a plain line feed; the breaks around it stay.
    QCOMPARE(edit("one\r\ntwo\rthree",
                  [](TextEditor& e) {
                    QTest::keyClick(&e, Qt::Key_Home, Qt::ControlModifier);
                    QTest::keyClick(&e, Qt::Key_End);
                    QTest::keyClick(&e, Qt::Key_Return);
                    QTest::keyClicks(&e, "new");
                  }),
             std::string("one\nnew\r\ntwo\rthree"));
    // Joining two lines removes exactly the break between them.
    QCOMPARE(edit("one\r\ntwo\rthree",
                  [](TextEditor& e) {
                    QTest::keyClick(&e, Qt::Key_Home, Qt::ControlModifier);
                    QTest::keyClick(&e, Qt::Key_Down);
                    QTest::keyClick(&e, Qt::Key_Home);
                    QTest::keyClick(&e, Qt::Key_Backspace);
                  }),
             std::string("onetwo\rthree"));
    // Of two equal breaks side by side, the one the user deleted goes.
    QCOMPARE(edit("x\r\n\ny",
                  [](TextEditor& e) {
                    QTest::keyClick(&e, Qt::Key_Home, Qt::ControlModifier);
                    QTest::keyClick(&e, Qt::Key_Delete);
                    QTest::keyClick(&e, Qt::Key_Delete);
                  }),
             std::string("\ny"));
    // Selecting everything and typing replaces it all.
    QCOMPARE(edit("a\u00a0b\r\nc",
                  [](TextEditor& e) {
                    QTest::keyClick(&e, Qt::Key_A, Qt::ControlModifier);
                    QTest::keyClicks(&e, "fresh");
                  }),
             std::string("fresh"));
  }
};

QTEST_MAIN(TextEditorTest)
#include "text_editor_test.moc"
