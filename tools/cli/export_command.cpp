// SPDX-License-Identifier: GPL-3.0-or-later
// penwick-cli export FILE [--format csv|json|markdown|pdf]: writes every note of the user's
// journal, oldest first, through the same code as the import page's Export.
#include <QGuiApplication>

#include <cstdio>
#include <memory>
#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>

#include "commands.h"
#include "secret_input.h"
#include "journal_files/journal_export.h"
#include "paper/journal_paper.h"
#include "progress_line.h"
#include "provider/journal_passphrase.h"
#include "provider/notes_provider.h"

namespace penwick::cli {

int exportCommand(Args args) {
  unlockUsersJournal(args);
  std::optional<ExportFormat> format;
  for (auto it = args.begin(); it != args.end(); ++it) {
    if (*it != "--format") continue;
    if (it + 1 == args.end() || !(format = exportFormatNamed(*(it + 1))))
      throw std::runtime_error("--format takes csv, json, markdown or pdf");
    args.erase(it, it + 2);
    break;
  }
  PaperOptions paper;
  if (auto it = std::find(args.begin(), args.end(), "--no-mood"); it != args.end()) {
    paper.mood = false;
    args.erase(it);
  }
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: penwick-cli export FILE [--format csv|json|markdown|pdf] [--no-mood] [--passphrase-fd N]\n");
    return 2;
  }
  const std::string path = args[0];
  const ExportFormat form = format.value_or(exportFormatFor(path));
  // Pages need fonts, and fonts the toolkit's GUI side; no window is shown.
  std::unique_ptr<QGuiApplication> fonts;
  int argc = 3;
  char program[] = "penwick-cli", platform[] = "-platform", offscreen[] = "offscreen";
  char* argv[] = {program, platform, offscreen, nullptr};
  if (form == ExportFormat::Pdf) fonts = std::make_unique<QGuiApplication>(argc, argv);

  // No summary of any note is held: the notes come one at a time from SQL.
  NotesProvider store(NotesProvider::immediate(), NotesProvider::Load::Never);
  if (!store.isOpen()) return 1;  // the store has said why on standard error
  // A note at a time from the journal, oldest first: nothing of it is held whole.
  std::optional<ProgressLine> progress;
  std::size_t written = 0;
  exportAny([&store](const auto& total, const auto& each) { store.forEachNote(total, each); }, path, form, paper,
            [&](std::size_t done, std::size_t total) {
                if (!progress) progress.emplace(static_cast<std::int64_t>(total), "notes written");
                progress->update(static_cast<std::int64_t>(written = done));
                return true;
              });
  if (progress) progress->finish(static_cast<std::int64_t>(written));
  std::printf("Exported %zu notes to %s\n", written, path.c_str());
  if (journalLock(store.databasePath()) != JournalLock::Plain)
    std::fprintf(stderr, "The export is plain text, not encrypted: anyone who can read the file can read the notes.\n");
  return 0;
}

}  // namespace penwick::cli
