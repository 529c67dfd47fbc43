// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>

#include "base/clock_and_ids.h"
#include "base/paths.h"
#include "nlp/vocabulary.h"
#include "test_support.h"

using namespace penwick;

// Checks small helpers: vocabulary parsing, the XDG directory lookup, the private runtime
// directory and random ids. Parsing tests feed tables of text to parseVocab, which returns a map
// from token to id or throws a runtime_error naming the file and line. The directory tests pass
// their input through environment variables, state shared by the whole process, so each sets what
// it needs before calling. The id test also forks the process and reads the child's id back
// through a pipe.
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
      // Reached only when parseVocab returned without throwing; otherwise a wrongly accepted text
      // would pass unnoticed.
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

// An XDG variable counts only when it holds an absolute path; otherwise HOME decides.
TEST(XdgDirs, FollowTheVariableWhenAbsoluteThenHome) {
  // One value goes into both variables. The data directory gets the application's folders
  // appended, while the config directory comes back bare. A leading ~ is normally expanded by the
  // shell, so here it counts as relative.
  struct Case {
    std::optional<std::string> value;
    const char* data;
    const char* config;
  } cases[] = {
      {"/x/dir", "/x/dir/penwick/Penwick.dev", "/x/dir"},
      {"", "/home/u/.local/share/penwick/Penwick.dev", "/home/u/.config"},
      {std::nullopt, "/home/u/.local/share/penwick/Penwick.dev", "/home/u/.config"},
      {"relative/dir", "/home/u/.local/share/penwick/Penwick.dev", "/home/u/.config"},
      {"./here", "/home/u/.local/share/penwick/Penwick.dev", "/home/u/.config"},
      {"~/data", "/home/u/.local/share/penwick/Penwick.dev", "/home/u/.config"},
  };
  penwick::testing::ScopedEnv home("HOME", "/home/u");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.value_or("<unset>"));
    penwick::testing::ScopedEnv data("XDG_DATA_HOME", c.value), config("XDG_CONFIG_HOME", c.value);
    EXPECT_EQ(dataDir(), c.data);
    EXPECT_EQ(configHome(), c.config);
  }
}

// Relative values have to be removed, not blanked, so getenv must return null for them. The
// absolute value survives, and a variable that was unset stays unset.
TEST(XdgDirs, RelativeValuesAreDroppedFromTheEnvironment) {
  penwick::testing::ScopedEnv data("XDG_DATA_HOME", "rel"), config("XDG_CONFIG_HOME", "/abs"),
      runtime("XDG_RUNTIME_DIR", "run"), cache("XDG_CACHE_HOME", std::nullopt);
  dropRelativeXdgDirs();
  EXPECT_EQ(std::getenv("XDG_DATA_HOME"), nullptr);
  EXPECT_EQ(std::getenv("XDG_RUNTIME_DIR"), nullptr);
  EXPECT_STREQ(std::getenv("XDG_CONFIG_HOME"), "/abs");
  EXPECT_EQ(std::getenv("XDG_CACHE_HOME"), nullptr);
}

TEST(XdgDirs, RuntimeDirCountsOnlyWhenPrivate) {
  penwick::testing::TempDir dir;
  const auto mine = dir.path() / "run";
  std::filesystem::create_directory(mine);
  struct Case {
    const char* value;
    unsigned mode;
    bool used;
  } cases[] = {{"run", 0700, true}, {"run", 0755, false}, {"run", 0701, false}, {"missing", 0700, false}};
  // Any permission for group or others disqualifies the directory: even 0701, a lone execute bit,
  // is refused. chmod sets the exact mode, which a mode given at creation would not, as the umask
  // filters it. The last case asks for a directory that does not exist.
  for (const Case& c : cases) {
    ::chmod(mine.c_str(), c.mode);
    penwick::testing::ScopedEnv runtime("XDG_RUNTIME_DIR", (dir.path() / c.value).string());
    auto found = privateRuntimeDir();
    EXPECT_EQ(found.has_value(), c.used) << c.value << " " << std::oct << c.mode;
  }
  penwick::testing::ScopedEnv relative("XDG_RUNTIME_DIR", "run");
  EXPECT_EQ(privateRuntimeDir(), std::nullopt);
}

TEST(RandomString, IsAVersion4UuidFreshFromTheSystemEveryTime) {
  // The 4 that opens the third group is the version, and 8, 9, a or b at the start of the fourth
  // is the variant.
  const std::regex v4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    std::string id = randomString();
    EXPECT_TRUE(std::regex_match(id, v4)) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 1000u);

  // A forked copy of the process must not repeat the parent's next id: ids
  // come from no state that a copy of the process shares.
  randomString();
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child ends with _exit, so it neither returns into gtest to run the remaining tests a
  // second time nor runs the parent's exit handlers.
  if (child == 0) {
    std::string id = randomString();
    (void)!::write(pipeFds[1], id.data(), id.size());
    ::_exit(0);
  }
  std::string mine = randomString();
  char buffer[36];
  // A UUID has 36 characters. A pipe write this small arrives in one piece, so a single read gets
  // all of it, waiting for the child if need be.
  ASSERT_EQ(::read(pipeFds[0], buffer, sizeof buffer), 36);
  ::waitpid(child, nullptr, 0);
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
  EXPECT_NE(std::string(buffer, 36), mine);
}
