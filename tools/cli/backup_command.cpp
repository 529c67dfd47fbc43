// penwick-cli backup FILE: a consistent copy of the journal database, safe to
// take while the program is running.
#include <cstdio>

#include "base/paths.h"
#include "commands.h"
#include "provider/journal_backup.h"

namespace penwick::cli {

int backupCommand(Args args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: penwick-cli backup FILE\n");
    return 2;
  }
  backupDatabase(dataDir() / "default.sqlite", args[0]);
  std::printf("Backed up to %s\n", args[0].c_str());
  return 0;
}

}  // namespace penwick::cli
