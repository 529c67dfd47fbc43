// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the notes' texts say, kept beside them for the counts and filters that
// must not read every text: each note's tags (table NoteTag) and word count
// (table NoteWords). The store writes them in the same transaction as the
// text; removing a note removes them by trigger.
#include <string>
#include <string_view>

namespace penwick {

class SqliteDb;

namespace journal_facts {

// Creates the tables and the trigger when they are missing and fills them
// from the stored notes; runs inside the caller's transaction.
void create(SqliteDb& db);
// Stores the tags and word count of `text` for the note `uuid`; runs inside
// the caller's write transaction. Without `replace` the note is known to have
// no tags stored yet.
void keep(SqliteDb& db, const std::string& uuid, std::string_view text, bool replace = true);

}  // namespace journal_facts
}  // namespace penwick
