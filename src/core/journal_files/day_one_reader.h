// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reads a Day One JSON export: the .zip the app makes (its journals as .json
// files at the top, beside folders of photos and other media), or one
// journal's .json alone. Each entry becomes a note; media stay behind, counted.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "models/note.h"

namespace penwick {

struct DayOneJournal {
  std::vector<Note> notes;
  // Media of the entries, which are not imported.
  std::size_t photos = 0;
  std::size_t videos = 0;
  std::size_t audios = 0;
  std::size_t pdfs = 0;

  // One line per kind of media left out: "12 photos were not imported".
  std::vector<std::string> notices() const;
};

// Whether the bytes are a zip archive.
bool isZip(std::string_view bytes);

// Reads a zip or a bare journal JSON from memory; nothing is written to disk.
// Each entry's uuid, creationDate, modifiedDate (the creation date when it has
// none), text and tags are read; other fields are passed over. Dates with a
// zone or offset are that instant; one without is read in the entry's
// timeZone (an IANA name), else in local time. The text's Markdown escapes
// ("\." "\-" "\!" …) are undone outside code blocks, references to media are
// taken out, and tags are added as a last line of tags ("#lake #family-time").
// Throws
// std::runtime_error naming the entry (by position) and the reason.
DayOneJournal readDayOne(std::string_view bytes);

// The text of one entry as it is stored: escapes undone, media references out.
std::string dayOneText(std::string_view markdown);

}  // namespace penwick
