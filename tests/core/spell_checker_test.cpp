// SPDX-License-Identifier: GPL-3.0-or-later
// The real Enchant with the en_US dictionary. The personal word list goes to a
// configuration folder of the test's own.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "spell/spell_checker.h"

using namespace penwick;

namespace {

// Runs the spell checker against a real dictionary, from the choice of language to the personal
// word list. The suite first points the configuration folder at a temporary one, then each test
// builds its own SpellChecker from a list of languages to try. The folder is shared state: a word
// added in one test is on disk for the checkers made after it.
class SpellCheckerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Enchant reads the folder once per process: every test here shares it.
    static QTemporaryDir config;
    // Must come before the first checker of the process; set later, the variable would be ignored
    // and added words would land in the user's own list.
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    configDir = config.path();
  }
  static inline QString configDir;
};

// Each locale gives its region form, then the bare language, with en_US at the end unless it is
// already there. So "en-US" gives en_US and en, not a second en_US. A tag with a script tries the
// form without it first: sr_RS, then sr_Latn_RS. Needs no dictionary, hence no fixture.
TEST(SpellLanguages, FromTheLocaleThenEnglish) {
  struct Case {
    const char* name;
    QStringList ui;
    QStringList want;
  } cases[] = {
      {"region and language", {"de-DE", "de"}, {"de_DE", "de", "en_US"}},
      {"several languages", {"fr-CA", "en-GB"}, {"fr_CA", "fr", "en_GB", "en", "en_US"}},
      {"script in the tag", {"sr-Latn-RS"}, {"sr_RS", "sr_Latn_RS", "sr", "en_US"}},
      {"encoding and modifier", {"de_DE.UTF-8@euro"}, {"de_DE", "de", "en_US"}},
      {"C locale", {"C"}, {"en_US"}},
      {"nothing", {}, {"en_US"}},
      {"English already", {"en-US"}, {"en_US", "en"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SpellChecker::languagesFor(c.ui), c.want) << c.name;
}

TEST_F(SpellCheckerTest, FallsBackToTheFirstLanguageWithADictionary) {
  SpellChecker checker({"zz_ZZ", "en_US"});
  ASSERT_TRUE(checker.available());
  EXPECT_EQ(checker.language(), QString("en_US"));
}

TEST_F(SpellCheckerTest, WithoutADictionaryEverythingIsCorrect) {
  SpellChecker checker({"zz_ZZ"});
  EXPECT_FALSE(checker.available());
  // A misspelling passes here, so a missing dictionary leaves a text without marks instead of
  // marking all of it.
  EXPECT_TRUE(checker.isCorrect("hapy"));
  EXPECT_TRUE(checker.suggestions("hapy").isEmpty());
  checker.addToDictionary("hapy");  // does nothing, and does not fail
}

TEST_F(SpellCheckerTest, JudgesWordsAndSuggests) {
  SpellChecker checker({"en_US"});
  ASSERT_TRUE(checker.available());
  for (const char* word : {"happy", "Happy", "don't", "walked"}) EXPECT_TRUE(checker.isCorrect(word)) << word;
  // The typographic apostrophe must be judged like the ASCII one in the loop above.
  EXPECT_TRUE(checker.isCorrect(QString::fromUtf16(u"don\u2019t")));
  for (const char* word : {"hapy", "wrld", "teh"}) EXPECT_FALSE(checker.isCorrect(word)) << word;
  const QStringList s = checker.suggestions("hapy");
  EXPECT_TRUE(s.contains("happy")) << s.join(",").toStdString();
  EXPECT_LE(s.size(), SpellChecker::kMaxSuggestions);
  EXPECT_LE(checker.suggestions("xqzt", 2).size(), 2);
}

TEST_F(SpellCheckerTest, AddedWordsAreKeptInThePersonalListIgnoredOnlyInThisChecker) {
  {
    SpellChecker checker({"en_US"});
    // Both words must be unknown at first, or the checks after adding and ignoring them would
    // prove nothing.
    ASSERT_FALSE(checker.isCorrect("Brimwellia"));
    ASSERT_FALSE(checker.isCorrect("zorblat"));
    checker.addToDictionary("Brimwellia");
    checker.ignore("zorblat");
    EXPECT_TRUE(checker.isCorrect("Brimwellia"));
    EXPECT_TRUE(checker.isCorrect("zorblat"));
  }
  // A later checker (another program) knows the added word, not the ignored one.
  SpellChecker later({"en_US"});
  EXPECT_TRUE(later.isCorrect("Brimwellia"));
  EXPECT_FALSE(later.isCorrect("zorblat"));
  // Looks at the file itself, to show that the word reached the test's own folder and is not
  // merely remembered in the process.
  QFile list(QDir(configDir).filePath("enchant/en_US.dic"));
  ASSERT_TRUE(list.open(QIODevice::ReadOnly)) << list.fileName().toStdString();
  EXPECT_TRUE(list.readAll().contains("Brimwellia"));
}

}  // namespace
