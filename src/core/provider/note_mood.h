// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the store keeps beside each classification (table NoteMood): the
// fingerprint of the text that was classified, so the pane can tell when the
// labels no longer fit the text, and the runner-up emotion, so a mixed mood
// can name both. Removing a note removes its row by trigger.
#include <optional>
#include <string>

#include "models/mood.h"

namespace penwick {

class SqliteDb;

namespace note_mood {

// Creates the table and its trigger; runs inside the caller's transaction.
void create(SqliteDb& db);
// Stores `facts` for the note; runs inside the caller's write transaction.
void keep(SqliteDb& db, const std::string& uuid, const MoodFacts& facts);
// What was kept for the note, if anything.
std::optional<MoodFacts> read(SqliteDb& db, const std::string& uuid);

}  // namespace note_mood
}  // namespace penwick
