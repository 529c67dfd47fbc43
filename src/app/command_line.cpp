// SPDX-License-Identifier: GPL-3.0-or-later
#include "command_line.h"

#include <exception>
#include <string_view>

#include "base/paths.h"
#include "base/version.h"

namespace penwick {

// Arguments are read left to right and the first known one wins, so "--help --version" prints only
// the help. Unknown ones are skipped, not rejected: "-style fusion --version" still prints the
// version and returns 0.
std::optional<int> answerCommandLine(int argc, const char* const* argv, std::FILE* out) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--version") {
      std::fprintf(out, "penwick %s\n", kVersion);
      return 0;
    }
    if (arg == "--help" || arg == "-h") {
      // If the data folder cannot be worked out, the reason is printed in the path's place, so the
      // help still appears.
      std::string where;
      try {
        where = (dataDir() / "default.sqlite").string();
      } catch (const std::exception& e) {
        where = e.what();
      }
      std::fprintf(out,
                   "usage: penwick [--version] [--help]\n"
                   "\n"
                   "Penwick %s: a private journal that classifies the mood of each entry on this machine.\n"
                   "Without options it opens the journal window.\n"
                   "\n"
                   "  --version   print the version and exit\n"
                   "  --help, -h  print this help and exit\n"
                   "\n"
                   "The journal is stored in %s;\n"
                   "daily backups are kept in the backups folder beside it.\n"
                   "The toolkit's own options (-platform NAME, -style NAME, ...) are passed on.\n"
                   "penwick-cli imports, exports, backs up and classifies from the command line.\n",
                   kVersion, where.c_str());
      return 0;
    }
  }
  // Empty means the program should go on starting; it differs from 0, which is an exit status.
  return std::nullopt;
}

}  // namespace penwick
