// SPDX-License-Identifier: GPL-3.0-or-later
// The core's folders are floors: each includes only itself and the floors
// below it, and none of them knows the window toolkit's widgets.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// Each folder and the folders it may include. A new folder must be placed here.
const std::map<std::string, std::set<std::string>> kFloors = {
    {"base", {}},
    {"spell", {}},
    {"models", {"base"}},
    {"nlp", {"base", "models"}},
    {"crypto", {"base"}},
    {"provider", {"base", "models", "crypto"}},
    {"worker", {"base", "models", "nlp"}},
    {"journal_files", {"base", "models"}},
};

TEST(CoreFloors, IncludesOnlyLookDown) {
  const fs::path core = penwick::testing::sourcePath("src/core");
  const std::regex ours(R"re(^\s*#\s*include\s*"([^"/]+)/[^"]+")re");
  const std::regex widgets(R"re(^\s*#\s*include\s*<(QtWidgets/|QWidget|QApplication|QDialog|QMainWindow))re");
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(core)) {
    if (!entry.is_regular_file()) continue;
    const std::string folder = fs::relative(entry.path(), core).begin()->string();
    ASSERT_TRUE(kFloors.contains(folder)) << "src/core/" << folder << " is on no floor";
    const std::set<std::string>& allowed = kFloors.at(folder);
    std::ifstream in(entry.path());
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
      std::smatch m;
      const std::string where = fs::relative(entry.path(), core).string() + ":" + std::to_string(n);
      if (std::regex_search(line, m, ours))
        EXPECT_TRUE(m[1] == folder || allowed.contains(m[1])) << where << " includes " << m[1] << "/, a floor up";
      EXPECT_FALSE(std::regex_search(line, widgets)) << where << " includes a widget header";
    }
    ++files;
  }
  EXPECT_GT(files, 40);
}

}  // namespace
