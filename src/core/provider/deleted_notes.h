// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "Recently deleted": a deleted note moves whole into the table NoteDeleted
// and stays there for kKeepDays, so it can come back. Everything that reads
// the table Note (lists, search, counts, the chart, export) leaves it out by
// itself; a backup, a copy of the whole file, keeps it.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/date_time.h"
#include "models/note.h"

namespace penwick {

class SqliteDb;

// One row of "Recently deleted".
struct DeletedNote {
  std::string uuid;
  DateTime createdAt{};
  std::optional<std::string> title;
  std::string firstLine;  // the start of the text's first line
  DateTime deletedAt{};
  DateTime goesAt() const;  // when it goes for good
};

namespace deleted_notes {

inline constexpr int kKeepDays = 30;
inline constexpr std::chrono::microseconds kKeep = std::chrono::days(kKeepDays);

// The table (schema step 4).
void create(SqliteDb& db);
// Moves the stored note into the table, deleted at `at`; false when no note
// has this uuid. Inside the caller's transaction.
bool moveIn(SqliteDb& db, const std::string& uuid, DateTime at);
// The deleted notes, the latest deleted first.
std::vector<DeletedNote> list(SqliteDb& db);
// The deleted note whole, or none.
std::optional<Note> read(SqliteDb& db, const std::string& uuid);
// Removes it for good; false when it is not there.
bool remove(SqliteDb& db, const std::string& uuid);
// Removes every deleted note, or (with `before`) those deleted before it; how many went.
std::size_t removeAll(SqliteDb& db, std::optional<DateTime> before = std::nullopt);

}  // namespace deleted_notes
}  // namespace penwick
