// SPDX-License-Identifier: GPL-3.0-or-later
// "Classify all" sends only notes with words: a note of white space gets no
// answer from the worker, so a run that queued one would never finish.
#include <gtest/gtest.h>

#include "worker/batch_classifier.h"

using namespace penwick;

TEST(UnclassifiedNotes, OnlyNotesWithWordsAndNoLabel) {
  auto note = [](std::string uuid, std::string text, bool labelled = false) {
    auto n = std::make_shared<Note>();
    n->uuid = std::move(uuid);
    n->text = std::move(text);
    if (labelled) n->emotionLabel = "joy";
    return n;
  };
  const std::vector<NotePtr> notes{note("empty", ""),         note("spaces", "  \n\t\r\n"),
                                   note("nbsp", "\u00a0\u3000"), note("words", "a good day"),
                                   note("dot", "."),           note("done", "fine", true)};
  std::vector<std::string> picked;
  for (const NotePtr& n : unclassifiedNotes(notes)) picked.push_back(n->uuid);
  EXPECT_EQ(picked, (std::vector<std::string>{"words", "dot"}));
}
