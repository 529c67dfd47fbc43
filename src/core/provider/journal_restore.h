// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Bringing a backup back as the journal: the file is checked before anything
// changes, the journal as it is is kept as a backup of its own, and the swap
// is one rename.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <vector>

#include "base/date_time.h"
#include "provider/journal_passphrase.h"

namespace penwick {

// A file that cannot become the journal; what() says why, in words for the user.
class BackupRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A backup locked with a passphrase whose key this process does not know (one
// the journal had before, or another journal's): unlockBackup opens it.
class BackupLocked : public BackupRefused {
 public:
  using BackupRefused::BackupRefused;
};

// Makes the key of a locked backup known with that backup's passphrase, so it
// can be checked and restored; the journal it becomes opens with that
// passphrase. Throws WrongSecret when the passphrase does not open it.
void unlockBackup(const std::filesystem::path& backup, const SecretBytes& passphrase);

// Checks `backup` without changing it: a journal database (plain, or locked
// with a key this process knows) whose pages pass SQLite's integrity check,
// of a schema version this program reads, with its table of notes. Returns how
// many notes it holds. Throws BackupRefused (BackupLocked when its key is not known).
std::int64_t checkBackup(const std::filesystem::path& backup);

struct BackupFile {
  std::filesystem::path path;
  // The day a daily backup was taken, from its name.
  std::optional<LocalDay> day;
  // When the file was last written.
  DateTime written{};
  // The notes it holds; none when it cannot be read (locked with another
  // passphrase, damaged).
  std::optional<std::int64_t> notes;
  // Locked with a passphrase whose key is not known here.
  bool locked = false;
};

// The daily backups in `folder` ("default-YYYY-MM-DD.sqlite"), newest first.
std::vector<BackupFile> dailyBackups(const std::filesystem::path& folder);

// The journals a restore kept ("default-before-restore-….sqlite"), newest first:
// restoring one undoes that restore.
std::vector<BackupFile> keptJournals(const std::filesystem::path& folder);

// What the file says of itself: its day from a daily backup's name, its time.
BackupFile describeBackup(const std::filesystem::path& backup);
// describeBackup, and its notes or whether it is locked, from checkBackup.
BackupFile inspectBackup(const std::filesystem::path& backup);

// A checked copy of a backup beside the journal, ready to take its place.
struct PreparedRestore {
  std::filesystem::path copy;
  std::int64_t notes = 0;
};

// Checks `backup` (checkBackup) and copies it into a private file beside
// `journal`, where the copy is checked again. The journal is not touched; may
// run while it is open. Throws BackupRefused, or std::runtime_error when the
// copy cannot be written.
PreparedRestore prepareRestore(const std::filesystem::path& backup, const std::filesystem::path& journal);

struct RestoreResult {
  std::int64_t notes = 0;
  // The journal as it was before, kept in the backups folder; empty when there was none.
  std::filesystem::path before;
};

// Backs the journal up into `backupsFolder` as
// "default-before-restore-YYYYMMDD-HHMMSS.sqlite", then renames the prepared
// copy over the journal in one step and removes the old journal's log. No
// connection may have the journal open meanwhile. When the backup of the
// journal fails, nothing changes and the copy is removed.
RestoreResult finishRestore(const PreparedRestore& prepared, const std::filesystem::path& journal,
                            const std::filesystem::path& backupsFolder);

// Both steps.
RestoreResult restoreJournal(const std::filesystem::path& backup, const std::filesystem::path& journal,
                             const std::filesystem::path& backupsFolder);

}  // namespace penwick
