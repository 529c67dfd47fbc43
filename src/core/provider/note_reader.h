// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A journal read on a connection of its own, from any one thread: the notes
// whole for an export, or every note's summary when the store loads. Each read
// is one read transaction, so it sees one state of the journal however long it
// takes, while the store goes on writing through the log.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "models/note.h"
#include "models/note_summary.h"

namespace penwick {

class SqliteDb;

class NoteReader {
 public:
  // Opens the journal for reading. Throws StoreError naming the file and the reason.
  explicit NoteReader(const std::filesystem::path& path);
  ~NoteReader();
  NoteReader(const NoteReader&) = delete;
  NoteReader& operator=(const NoteReader&) = delete;

  // Tells `total` how many notes there are, then hands `each` every note whole,
  // oldest createdAt first (uuid breaks ties), one at a time, until it returns
  // false. Throws StoreError.
  void forEachNote(const std::function<void(std::size_t total)>& total, const std::function<bool(const Note&)>& each);
  // Every note's summary, in no set order, until `each` returns false.
  void forEachSummary(const std::function<bool(NoteSummary&&)>& each);

 private:
  std::unique_ptr<SqliteDb> _db;
};

// The statement that reads every note whole in export order (oldest first).
std::string oldestFirstStatement();
// Every note's summary through `db` (any connection to a journal), in no set
// order, until `each` returns false. Throws StoreError.
void readSummaries(SqliteDb& db, const std::function<bool(NoteSummary&&)>& each);

}  // namespace penwick
