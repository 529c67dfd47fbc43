// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Copies of the journal database: on request, and one a day at start-up.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace penwick {

// Copies the SQLite database `source` to `target` with SQLite's online backup,
// in one read transaction: a consistent snapshot even while the program writes.
// The copy is built in a private (0600) temporary file beside `target` (see
// PartialFile; a symbolic link is followed), made a single self-contained file,
// checked with PRAGMA integrity_check, synced and only then renamed to
// `target`. Throws std::runtime_error naming the file and the reason; nothing
// is left under `target` then. A folder, a pipe or a device is refused.
void backupDatabase(const std::filesystem::path& source, const std::filesystem::path& target);

// The folder of automatic backups inside the data folder.
std::filesystem::path backupDir(const std::filesystem::path& dataFolder);

// Makes "default-YYYY-MM-DD.sqlite" for `today` in `folder` (created 0700) unless
// one exists, then keeps only `keep` such files: today's always, then the
// newest of the days before it; files dated after today go first. Returns the path of
// the new backup, or nothing when today's exists or there is no database yet.
std::optional<std::filesystem::path> dailyBackup(const std::filesystem::path& database,
                                                 const std::filesystem::path& folder, std::chrono::year_month_day today,
                                                 int keep = 7);

// Today's date on the local clock.
std::chrono::year_month_day localToday();

}  // namespace penwick
