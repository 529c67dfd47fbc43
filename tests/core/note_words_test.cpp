// SPDX-License-Identifier: GPL-3.0-or-later
// Words and tags as the journal counts them.
#include <gtest/gtest.h>

#include "models/note_words.h"

using namespace penwick;

// Spaces part words, but a piece needs a letter or digit to count: the dash in "tired — but fine"
// stands alone and adds nothing, which leaves 3. Japanese characters count one by one and also end
// the word beside them, so 東tower is 2.
TEST(NoteWords, CountsWordsAsAWriterDoes) {
  const struct {
    const char* name;
    // Text is UTF-8 spelled in bytes. Some literals are split in two because a hex escape takes in
    // every hex digit that follows: without the split, the f of "four" would join \xAF.
    const char* text;
    std::int64_t words;
  } cases[] = {
      {"empty", "", 0},
      {"only white space", " \n\t\xC2\xA0 ", 0},
      {"plain", "I walked to the river", 5},
      {"punctuation stays with its word", "Well, well... it's done!", 4},
      {"contractions and hyphens are one word", "don't over-think it", 3},
      {"a dash alone is no word", "tired \xE2\x80\x94 but fine", 3},
      {"numbers count", "ran 5 km in 2024", 5},
      {"line breaks and no-break spaces separate", "one\ntwo\r\nthree\xE2\x80\xAF" "four", 4},
      {"accented words", "caf\xC3\xA9 cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e", 3},
      {"each Japanese character is a word", "\xE6\x9D\xB1\xE4\xBA\xAC\xE3\x81\xAB", 3},  // 東京に
      {"Latin right after Japanese is a word of its own", "\xE6\x9D\xB1tower", 2},
      {"a tag is a word", "#walk today", 2},
      {"malformed bytes do not end the count", "good \xFF bad", 2},
  };
  // EXPECT lets the remaining cases run after a failure, so the name is needed to tell which one
  // failed.
  for (const auto& c : cases) EXPECT_EQ(wordsWritten(c.text), c.words) << c.name;
}

// A tag opens at a hash that starts the text or follows a space or an opening bracket, not at one
// inside a word, an address or an entity. Order is by bytes, which puts "2024" before "day-2".
TEST(NoteWords, TagsAreHashWordsFoldedSortedAndListedOnce) {
  using Tags = std::vector<std::string>;
  const struct {
    const char* name;
    const char* text;
    Tags tags;
  } cases[] = {
      {"none", "a quiet day", {}},
      {"one", "a #walk by the sea", {"walk"}},
      {"start and end of text", "#morning run #tired", {"morning", "tired"}},
      {"case does not matter", "#Walk and #WALK and #walk", {"walk"}},
      {"digits, hyphens and underscores belong", "#day-2 #to_do #2024", {"2024", "day-2", "to_do"}},
      {"punctuation ends a tag", "(#sea), #sun. #rain!", {"rain", "sea", "sun"}},
      {"sorted", "#zebra #apple", {"apple", "zebra"}},
      {"letters of any script", "#Caf\xC3\xA9 #\xE6\x97\x85", {"caf\xC3\xA9", "\xE6\x97\x85"}},
      {"a hash inside a word opens none", "C# and page#top", {}},
      {"addresses and entities open none", "https://x.org/#/home &#39;", {}},
      {"a lone hash", "# heading and #", {}},
      {"a doubled hash", "##walk", {}},
      {"after a line break", "first line\n#evening", {"evening"}},
      {"a second hash ends the tag", "#walk#run", {"walk"}},
  };
  for (const auto& c : cases) EXPECT_EQ(noteTags(c.text), c.tags) << c.name;
}

// One leading hash is optional. Input that is not a single whole tag, such as "two words" or a
// bare hash, gives the empty string.
TEST(NoteWords, TypedTagsAreFoldedLikeTheText) {
  EXPECT_EQ(normalTag("#Walk"), "walk");
  EXPECT_EQ(normalTag("walk"), "walk");
  EXPECT_EQ(normalTag("to_do"), "to_do");
  EXPECT_EQ(normalTag("two words"), "");
  EXPECT_EQ(normalTag("#"), "");
  EXPECT_EQ(normalTag(""), "");
}
