// SPDX-License-Identifier: GPL-3.0-or-later
// "Classify all" sends only notes with words: a note of white space gets no
// answer from the worker, so a run that queued one would never finish.
#include <gtest/gtest.h>

#include "provider/notes_provider.h"
#include "store_support.h"
#include "test_support.h"

using namespace penwick;

TEST(UnclassifiedNotes, OnlyNotesWithWordsAndNoLabel) {
  penwick::testing::TempDataHome home;
  auto fill = [](NotesProvider& store) {
    int day = 0;
    auto put = [&](std::string uuid, std::string text, bool labelled = false) {
      Note n{std::move(uuid), DateTime{} + std::chrono::days(++day), DateTime{}, std::move(text)};
      if (labelled) n.emotionLabel = "joy";
      store.restoreNote(n);
    };
    put("empty", "");
    put("spaces", "  \n\t\r\n");
    put("nbsp", "\u00a0\u3000");
    put("words", "a good day");
    put("dot", ".");
    put("done", "fine", true);
    // Blank far beyond what the lists read of a text, then a word.
    put("late", std::string(600, ' ') + "\n" + std::string(300, '\t') + "finally");
    put("blank", std::string(900, ' '));
  };
  const std::vector<std::string> expected{"late", "dot", "words"};  // newest first
  {
    NotesProvider store(NotesProvider::immediate());
    fill(store);
    EXPECT_EQ(penwick::testing::uuidsOf(store.rows(NoteFilter{.unclassified = true})), expected);
    EXPECT_EQ(store.counts().unclassified, 3u);
  }
  // The same when the store reads the journal afresh (only the start of each text).
  NotesProvider again(NotesProvider::immediate());
  EXPECT_EQ(penwick::testing::uuidsOf(again.rows(NoteFilter{.unclassified = true})), expected);
  EXPECT_EQ(again.counts().unclassified, 3u);
}
