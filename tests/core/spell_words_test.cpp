// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include "spell/spell_words.h"

using namespace penwick;

namespace {

// Checks which parts of a text are handed to the spell checker. The helper asks checkableWords for
// spans and cuts them out of the text again, so a wrong start or length shows up as a wrong word.
// The tests then cover the rules for leaving words out, the unit the spans count in, and the
// script that a dictionary's language selects.
QStringList wordsOf(const QString& text, UScriptCode script = USCRIPT_LATIN) {
  QStringList out;
  for (const WordSpan& w : checkableWords(text, script)) out.append(text.mid(w.start, w.length));
  return out;
}

}  // namespace

TEST(SpellWords, KeepsWordsAndLeavesWhatIsNotAWord) {
  struct Case {
    const char* name;
    const char16_t* text;
    QStringList want;
  } cases[] = {
      {"plain words and punctuation", u"Hello, wrld! (fine)", {"Hello", "wrld", "fine"}},
      {"apostrophe inside a word", u"don't can\u2019t 'quoted' James'", {"don't", "can\u2019t", "quoted", "James"}},
      {"hyphen splits", u"well-knwn", {"well", "knwn"}},
      {"numbers", u"3,000 words on 12.5 pages, 1st of 2", {"words", "on", "pages", "of"}},
      {"words with digits or underscores", u"abc123 mp3 x2 snake_case ok", {"ok"}},
      {"all capitals", u"NASA and ABCD's plan, I say OK", {"and", "plan", "I", "say"}},
      {"capitalised word stays", u"Tuesday iPhone", {"Tuesday", "iPhone"}},
      {"web addresses", u"see https://exmple.org/a?b=c or www.exmple.com, exmple.net/x", {"see", "or"}},
      {"e-mail addresses", u"write to ann@exmple.org or mailto:bob@x.y", {"write", "to", "or"}},
      {"sentence end is not a host name", u"the end. Next", {"the", "end", "Next"}},
      {"accented Latin", u"caf\u00e9 na\u00efve", {"caf\u00e9", "na\u00efve"}},
      {"other scripts", u"hello \u043f\u0440\u0438\u0432\u0435\u0442 \u65e5\u672c \u03b3\u03b5\u03b9\u03b1 mix\u0436", {"hello"}},
      {"astral letters of another script", u"\U00010330\U00010331 ok", {"ok"}},
      {"empty and spaces", u"  \t ", {}},
      {"longer than any dictionary word", u"ok aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa fine", {"ok", "fine"}},
  };
  for (const auto& c : cases) EXPECT_EQ(wordsOf(QString::fromUtf16(c.text)), c.want) << c.name;
}

TEST(SpellWords, SpansCountUtf16UnitsFromTheParagraphStart) {
  const QString text = QString::fromUtf16(u"\U0001F600 smle");
  // The emoji is one character but two UTF-16 units, and the space is the third, so "smle" starts
  // at 3 with length 4. Counting code points would give 2 and shift the span by one in a QString.
  ASSERT_EQ(checkableWords(text), (std::vector<WordSpan>{{3, 4}}));
}

TEST(SpellWords, TheDictionaryScriptDecides) {
  const QString text = QString::fromUtf16(u"hello \u043f\u0440\u0438\u0432\u0435\u0442");
  // The same text gives "hello" under Latin; under the Russian dictionary's script the choice is
  // reversed.
  EXPECT_EQ(wordsOf(text, scriptOfLanguage("ru_RU")), QStringList{QString::fromUtf16(u"\u043f\u0440\u0438\u0432\u0435\u0442")});
  EXPECT_EQ(scriptOfLanguage("en_US"), USCRIPT_LATIN);
  EXPECT_EQ(scriptOfLanguage("el"), USCRIPT_GREEK);
  // A language that cannot be read falls back to Latin.
  EXPECT_EQ(scriptOfLanguage("not a tag"), USCRIPT_LATIN);
}
