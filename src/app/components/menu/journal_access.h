// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the main menu's dialogs read of the journal, asked for on the window's
// thread at the moment they need it.
#include <filesystem>
#include <functional>
#include <optional>
#include <utility>

#include "journal_files/journal_export.h"
#include "models/note.h"

namespace penwick {

struct JournalAccess {
  // Every note, oldest first, read a few at a time where the work runs.
  std::function<NoteSource()> notes;
  // When the oldest and the newest note were written; none for an empty journal.
  std::function<std::optional<std::pair<DateTime, DateTime>>()> span;
  // How many notes were written on the local days from the first to the last.
  std::function<std::size_t(LocalDay first, LocalDay last)> countOnDays;
  // The note open on the notes page, if one is.
  std::function<std::optional<Note>()> openNote;
  // The journal's database file.
  std::function<std::filesystem::path()> database;
  // Closes the journal, runs `whileClosed` (a restore swaps the file then),
  // opens it again and shows its notes. Throws what `whileClosed` threw.
  std::function<void(const std::function<void()>& whileClosed)> reopenAfter;
};

}  // namespace penwick
