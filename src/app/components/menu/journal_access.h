// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the main menu's dialogs read of the journal, asked for on the window's
// thread at the moment they need it.
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "models/note.h"

namespace penwick {

struct JournalAccess {
  // Plain copies of every note, oldest first.
  std::function<std::vector<Note>()> notes;
  // The note open on the notes page, if one is.
  std::function<std::optional<Note>()> openNote;
  // The journal's database file.
  std::function<std::filesystem::path()> database;
};

}  // namespace penwick
