// SPDX-License-Identifier: GPL-3.0-or-later
// penwick-cli backup FILE: a consistent copy of the journal database, safe to
// take while the program is running.
#include <cstdio>

#include "base/paths.h"
#include "commands.h"
#include "secret_input.h"
#include "provider/journal_backup.h"

namespace penwick::cli {

int backupCommand(Args args) {
  unlockUsersJournal(args);
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: penwick-cli backup FILE [--passphrase-fd N]\n");
    return 2;
  }
  backupDatabase(dataDir() / "default.sqlite", args[0]);
  std::printf("Backed up to %s\n", args[0].c_str());
  return 0;
}

}  // namespace penwick::cli
