// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What tests read of a store: its rows as uuids, and its notes whole.
#include <string>
#include <vector>

#include "provider/notes_provider.h"

namespace penwick::testing {

inline std::vector<std::string> uuidsOf(const NoteRows& rows) {
  std::vector<std::string> out;
  for (const NoteSummary& n : rows) out.push_back(n.uuid);
  return out;
}

// Every note whole, in the list's order (newest first), read from the journal.
inline std::vector<Note> storedNotes(NotesProvider& store) {
  std::vector<Note> out;
  for (const NoteSummary& n : store.rows()) out.push_back(store.find(n.uuid).value_or(Note{"<gone: " + n.uuid + ">"}));
  return out;
}

}  // namespace penwick::testing
