// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Notes as a folder of Markdown files, one file per note, and back: a small
// front matter (uuid, dates, the mood and the user's corrections), then the
// note's text byte for byte. A folder of plain .md or .txt files with a date
// in their names reads as notes too.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "journal_files/journal_export.h"
#include "models/note.h"

namespace penwick {

// The whole file for one note.
std::string markdownFile(const Note& note);

// "YYYY-MM-DD-HHMM.md" after each note's local creation time, in the order
// given; a second note of the same minute takes "-2", a third "-3", and so on.
class MarkdownNames {
 public:
  std::string next(const Note& note);

 private:
  std::map<std::string, int> _seen;
};
std::vector<std::string> markdownFileNames(const std::vector<Note>& notes);

// Writes one file per note of `source` into a new folder `target`, made under
// a private temporary name beside it and renamed once every file is written
// and synced, so a failed or stopped export leaves nothing under that name.
// `target` must not exist yet. `progress` is called once with (0, total) and
// after each batch with the count written and the total; returning false
// stops the export (and false is returned). Throws std::runtime_error naming
// the folder and the reason.
bool exportMarkdownFolder(const NoteSource& source, const std::filesystem::path& target,
                          const ExportProgress& progress = {});

// Reads one file. A file that opens with this module's front matter is that
// note again. Any other file is a new note: its whole content is the text,
// its name gives the creation time ("2023-12-15", optionally followed by a
// time as in "2023-12-15-1742" or "2023-12-15 17.42"), `modified` the update
// time, and its uuid is made from the name, so importing it again replaces
// it. Throws std::runtime_error when the name holds no date or the content is
// not UTF-8.
Note readMarkdownNote(std::string_view content, std::string_view fileName, DateTime modified);

// Whether a file name is one a Markdown folder is read for: ".md", ".markdown" or ".txt", any case.
bool isMarkdownName(std::string_view fileName);

struct MarkdownFolder {
  std::vector<Note> notes;       // in file-name order
  std::vector<std::string> files;  // the name each note came from
  std::size_t undated = 0;       // .md/.txt files left out: no date in the name
};

// Reads every Markdown or text file directly in `folder` (not in its
// subfolders); other files are passed over. Throws std::runtime_error naming
// the file and the reason when one cannot be read, and when there is none.
MarkdownFolder readMarkdownFolder(const std::filesystem::path& folder);

}  // namespace penwick
