// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Typed text the journal still refused when the program had to end (a logout,
// a kill): kept in one private file beside the journal and put back into the
// journal at the next start. Every read and write of that file is here.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/date_time.h"

namespace penwick {

class NotesProvider;

struct RecoveredText {
  std::string uuid;    // the note it was typed into
  DateTime createdAt{};  // that note's creation time
  std::string text;    // the whole text as typed
  DateTime keptAt{};   // when it went into the file
};

// "<journal>-recovery", beside the journal.
std::filesystem::path recoveryPathFor(const std::filesystem::path& journal);

// Adds `texts` to the file (what it held already stays), written whole under
// a temporary name and renamed, readable by the user alone; beside a journal
// with a passphrase it is sealed with the journal's key. Throws
// std::runtime_error naming the file and the reason.
void keepRecoveredTexts(const std::filesystem::path& file, const std::vector<RecoveredText>& texts);

// What the file holds; empty when there is none. Throws std::runtime_error
// naming the file when it cannot be read (or opened with a key known here).
std::vector<RecoveredText> readRecoveredTexts(const std::filesystem::path& file);

// Writes the recovery file beside `journal`, if any, again as the journal now
// is: sealed with its new key once a passphrase is set, plain once it is
// removed. Needs the key it was sealed with still known.
void resealRecoveredTexts(const std::filesystem::path& journal);

// What putting recovered text back did.
struct PutBack {
  int intoTheirNotes = 0;  // written into the note it was typed into
  int asNewNotes = 0;      // that note had changed since, or was gone: a note of its own
  int alreadyThere = 0;    // the note holds that text already
  int total() const { return intoTheirNotes + asNewNotes + alreadyThere; }
};

// Title of a note made from recovered text because its own note changed since.
inline constexpr const char* kRecoveredTitle = "Recovered text (the note had changed since)";

// Puts every text of the recovery file beside `store`'s journal back: into
// its note when the note has not changed since the text was kept, else into a
// new note with the same creation time, titled kRecoveredTitle (a deleted
// note comes back with its text). The file goes once all is stored; a text
// the store refuses stays in it for the next start, and the error passes on.
PutBack putBackRecoveredTexts(NotesProvider& store);

}  // namespace penwick
