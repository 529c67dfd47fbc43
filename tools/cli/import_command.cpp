// SPDX-License-Identifier: GPL-3.0-or-later
// penwick-cli import FILE|FOLDER: stores every row of a journal file in the
// user's journal through the same reader, importer and store as the import
// page. The form is told by the content: CSV, Penwick's JSON export (every
// field comes back), a Day One export (.zip or .json), or Markdown (a folder
// of .md/.txt files, or one such file).
#include <cstdio>
#include <exception>
#include <algorithm>
#include <string>
#include <unordered_set>

#include "commands.h"
#include "secret_input.h"
#include "journal_files/csv_importer.h"
#include "progress_line.h"
#include "provider/notes_provider.h"
#include "provider/sqlite_db.h"

using namespace penwick;

namespace penwick::cli {

int importCommand(Args args) {
  unlockUsersJournal(args);
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: penwick-cli import FILE|FOLDER [--passphrase-fd N]\n");
    return 2;
  }
  const std::string path = args[0];

  // No summary of any note is held: memory stays flat however large the journal.
  NotesProvider store(NotesProvider::immediate(), NotesProvider::Load::Never);
  if (!store.isOpen()) return 1;  // the store has said why on standard error
  // Waits for the window's saves, and lets them in between its transactions.
  store.setLockPolicy(SqliteDb::LockPolicy::kWaitAndYield);

  CSVImporter importer(
      [&store](const Dict& row, const std::vector<std::string>& columns) { store.upsertFromDict(row, columns); },
      [&store](const std::string& uuid) { return store.stored(uuid); });
  // A transaction per batch of rows; the window's saves get in between
  // batches, which are short while a window has the journal open.
  importer.storeInBatches([&store](const std::vector<Note>& notes) { store.importNotes(notes); },
                          [journal = store.databasePath()] { return !windowShares(journal); });
  JournalSourcePtr rows;
  try {
    rows = importer.readCsvSync(path);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }

  ProgressLine progress(importer.totalRows(), "rows stored");
  try {
    importer.importRows(*rows, [&](double) { progress.update(importer.importedRows()); });
  } catch (const std::exception& e) {
    progress.finish(importer.importedRows());
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  progress.finish(importer.importedRows());
  std::printf("%s\n", importer.importSummary().c_str());
  for (const std::string& notice : rows->notices()) std::printf("%s\n", notice.c_str());
  return 0;
}

}  // namespace penwick::cli
