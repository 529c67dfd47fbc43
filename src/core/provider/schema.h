// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The journal's schema version (PRAGMA user_version) and the steps that bring
// an older journal up to it, in one ordered list.
namespace penwick {

class SqliteDb;

namespace schema {

// What this program writes: 0 had the notes alone, 1 added the search index,
// 2 its title column and the tags and word counts (journal_facts.h), 3 what
// each classification leaves (note_mood.h), 4 the table of deleted notes
// (deleted_notes.h).
inline constexpr int kVersion = 4;

// Runs every step from `version` to kVersion and sets the version, inside the
// caller's transaction. The table Note exists already.
void upgrade(SqliteDb& db, int version);

}  // namespace schema
}  // namespace penwick
