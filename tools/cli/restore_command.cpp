// SPDX-License-Identifier: GPL-3.0-or-later
// penwick-cli restore FILE: the journal becomes the backup FILE, once the file
// has passed its checks; the journal as it was is kept among the backups.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>

#include "base/display_text.h"
#include "base/paths.h"
#include "commands.h"
#include "provider/journal_backup.h"
#include "provider/journal_restore.h"
#include "secret_input.h"

namespace penwick::cli {

int restoreCommand(Args args) {
  // A backup of a locked journal opens with the journal's own key.
  unlockUsersJournal(args);
  // A backup locked with a passphrase the journal no longer has asks for that one.
  const SecretInput backupPassphrase = SecretInput::take(args, "--backup-passphrase-fd");
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: penwick-cli restore FILE [--passphrase-fd N] [--backup-passphrase-fd N]\n");
    return 2;
  }
  const std::filesystem::path journal = dataDir() / "default.sqlite";
  // The window's own lock, held while the file is swapped, so no window opens
  // the journal meanwhile.
  const int window = ::open(windowLockPath(journal).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (window >= 0 && ::flock(window, LOCK_EX | LOCK_NB) != 0) {
    ::close(window);
    std::fprintf(stderr,
                 "Penwick's window is open on this journal. Close it first, or use \"Restore from backup…\" in its "
                 "main menu.\n");
    return 1;
  }
  auto refused = [&](const std::exception& e) {
    if (window >= 0) ::close(window);
    std::fprintf(stderr, "%s cannot be restored: %s. Nothing was changed.\n", args[0].c_str(), e.what());
    return 1;
  };
  try {
    RestoreResult result;
    bool ownPassphrase = false;
    try {
      result = restoreJournal(args[0], journal, backupDir(dataDir()));
    } catch (const BackupLocked&) {
      unlockBackup(args[0], backupPassphrase.read("Passphrase of the backup: "));
      result = restoreJournal(args[0], journal, backupDir(dataDir()));
      ownPassphrase = true;
    }
    const BackupFile file = describeBackup(args[0]);
    const std::string day = formatDay(file.day.value_or(localDay(file.written)));
    std::printf("Restored %lld %s from %s (%s)\n", static_cast<long long>(result.notes),
                result.notes == 1 ? "note" : "notes", day.c_str(), args[0].c_str());
    if (!result.before.empty()) std::printf("The journal as it was is kept in %s\n", result.before.c_str());
    if (ownPassphrase) std::printf("The journal now opens with the backup's passphrase\n");
  } catch (const BackupRefused& e) {
    return refused(e);
  } catch (const WrongSecret& e) {
    return refused(e);
  } catch (...) {
    if (window >= 0) ::close(window);
    throw;
  }
  if (window >= 0) ::close(window);
  return 0;
}

}  // namespace penwick::cli
