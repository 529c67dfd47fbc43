#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "utils/helpers.h"

using namespace penwick;

TEST(Vocab, ParsesTheLineFormat) {
  struct Case {
    const char* name;
    const char* text;
    Vocab want;
  } cases[] = {
      {"plain", "cat 17", {{"cat", 17}}},
      {"spaces around the line", "  cat 17  ", {{"cat", 17}}},
      {"third field ignored", "cat 17 extra", {{"cat", 17}}},
      {"CRLF", "cat 1\r\ndog 2\r\n", {{"cat", 1}, {"dog", 2}}},
      {"later duplicate wins", "cat 1\ncat 2", {{"cat", 2}}},
      {"case kept", "Cat 1\ncat 2", {{"Cat", 1}, {"cat", 2}}},
      {"final line break", "[PAD] 0\n##, -3\n", {{"[PAD]", 0}, {"##,", -3}}},
  };
  for (const auto& c : cases) EXPECT_EQ(parseVocab(c.text, "v.txt"), c.want) << c.name;
}

TEST(Vocab, RejectsTheWholeFileNamingTheLine) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"cat 1\n\ndog 2", "v.txt:2: empty line"},
      {"cat 1\ndog", "v.txt:2: expected a token and an id"},
      {"cat one", "v.txt:1: id is not an integer"},
      {"cat 1x", "v.txt:1: id is not an integer"},
      {"cat  1", "v.txt:1: id is not an integer"},  // two spaces give an empty id field
      {"cat 1\n\n", "v.txt:2: empty line"},
      {"", "v.txt:1: empty line"},
  };
  for (const auto& c : cases) {
    try {
      parseVocab(c.text, "v.txt");
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(Vocab, MissingFileIsNamed) {
  try {
    loadVocab("/nonexistent/emotion_classification.vocab.txt");
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "/nonexistent/emotion_classification.vocab.txt: file not found");
  }
}

TEST(DataDir, FollowsXdgDataHomeThenHome) {
  setenv("XDG_DATA_HOME", "/x/data", 1);
  EXPECT_EQ(dataDir(), "/x/data/penwick/Penwick.dev");
  setenv("XDG_DATA_HOME", "", 1);
  setenv("HOME", "/home/u", 1);
  EXPECT_EQ(dataDir(), "/home/u/.local/share/penwick/Penwick.dev");
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(dataDir(), "/home/u/.local/share/penwick/Penwick.dev");
}
