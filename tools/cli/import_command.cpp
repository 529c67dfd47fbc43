// SPDX-License-Identifier: GPL-3.0-or-later
// penwick-cli import FILE: stores every row of a CSV export in the user's
// journal through the same reader, importer and store as the import page; a
// ".json" file is a journal's own JSON export, restored with every field.
#include <cstdio>
#include <exception>
#include <algorithm>
#include <string>
#include <unordered_set>

#include "commands.h"
#include "secret_input.h"
#include "journal_files/csv_importer.h"
#include "journal_files/journal_export.h"
#include "progress_line.h"
#include "provider/notes_provider.h"
#include "provider/sqlite_db.h"

using namespace penwick;

namespace penwick::cli {

namespace {

int importJson(NotesProvider& store, const std::string& path) {
  std::vector<Note> notes;
  try {
    // The same checks as a CSV file's: a regular file of a size that can be held.
    const std::string json = readImportFile(path);
    notes = parseJsonExport(json);
  } catch (const std::exception& e) {
    const std::string why = e.what();
    std::fprintf(stderr, "%s\n", why.starts_with("Cannot read") ? why.c_str() : (path + ": " + why).c_str());
    return 1;
  }
  ProgressLine progress(static_cast<std::int64_t>(notes.size()), "notes stored");
  std::int64_t done = 0, replaced = 0;
  // A few hundred notes to a transaction.
  for (std::size_t first = 0; first < notes.size(); first += CSVImporter::kBatchRows) {
    const std::vector<Note> batch(notes.begin() + std::ptrdiff_t(first),
                                  notes.begin() + std::ptrdiff_t(std::min(notes.size(), first + CSVImporter::kBatchRows)));
    std::vector<bool> replaces;
    std::unordered_set<std::string> inBatch;
    for (const Note& note : batch) replaces.push_back(store.summary(note.uuid) || !inBatch.insert(note.uuid).second);
    std::size_t stored = batch.size();
    std::string error;
    try {
      store.importNotes(batch);
    } catch (const ImportBatchError& e) {
      stored = e.index();
      error = e.what();
    }
    for (std::size_t i = 0; i < stored; ++i) replaced += replaces[i];
    done += static_cast<std::int64_t>(stored);
    if (!error.empty()) {
      progress.finish(done);
      std::fprintf(stderr, "note %lld (%s): %s\n", static_cast<long long>(done + 1), batch[stored].uuid.c_str(),
                   error.c_str());
      return 1;
    }
    progress.update(done);
  }
  progress.finish(done);
  std::printf("Imported %lld %s (%lld new, %lld replaced)%s\n", static_cast<long long>(done),
              done == 1 ? "note" : "notes", static_cast<long long>(done - replaced), static_cast<long long>(replaced),
              describeSharedUuids(sharedUuids(notes), "notes", " as notes ").c_str());
  return 0;
}

}  // namespace

int importCommand(Args args) {
  unlockUsersJournal(args);
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: penwick-cli import FILE [--passphrase-fd N]\n");
    return 2;
  }
  const std::string path = args[0];

  NotesProvider store(NotesProvider::immediate());
  if (!store.isOpen()) return 1;  // the store has said why on standard error
  // Waits for the window's saves, and lets them in between its transactions.
  store.setLockPolicy(SqliteDb::LockPolicy::kWaitAndYield);
  if (exportFormatFor(path) == ExportFormat::Json) return importJson(store, path);

  CSVImporter importer(
      [&store](const Dict& row, const std::vector<std::string>& columns) { store.upsertFromDict(row, columns); },
      [&store](const std::string& uuid) { return store.summary(uuid) != nullptr; });
  // A transaction per batch of rows; the window's saves get in between batches.
  importer.storeInBatches([&store](const std::vector<Note>& notes) { store.importNotes(notes); });
  CsvRowsPtr rows;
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
  return 0;
}

}  // namespace penwick::cli
