// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Writes notes to a file a person can keep and read without Penwick: CSV in the
// importer's own form, or JSON with every field. Reads the JSON back.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/date_time.h"
#include "journal_files/csv_rows.h"
#include "models/note.h"
#include "models/value.h"

namespace penwick {

// Markdown writes a folder of files, one per note (markdown_files.h); a PDF
// is laid out on pages by paper/journal_paper.h.
enum class ExportFormat { Csv, Json, Markdown, Pdf };

// Where an export's notes come from, one at a time: it tells `total` how many
// there are, then calls `each` with every note in the order they are written
// until `each` returns false. A NoteReader's forEachNote is one.
using NoteSource = std::function<void(const std::function<void(std::size_t total)>& total,
                                      const std::function<bool(const Note&)>& each)>;

// The notes of `notes`, in their order, as a source.
NoteSource notesFrom(std::vector<Note> notes);
// The notes of `source` created on the local days from `first` to `last`,
// both included, in their order. The total it tells is the source's.
NoteSource notesOnDays(NoteSource source, LocalDay first, LocalDay last);

// "csv", "json", "markdown" or "pdf", any case.
std::optional<ExportFormat> exportFormatNamed(std::string_view name);
// JSON or PDF for a name ending in ".json" or ".pdf" (any case), otherwise CSV.
ExportFormat exportFormatFor(const std::filesystem::path& path);

// CSV: a header "uuid,date,text,modifiedDate,emotion,emotionScore,sentiment,sentimentScore,title",
// one record per note ending in "\n". Text fields are always quoted, "" for a quote,
// line breaks kept as they are; dates are UTC instants to the microsecond
// ("2023-12-15 17:42:05.123456Z"); emotion and sentiment prefer the user's label;
// an absent value is an empty field. The importer reads the first four columns
// and the title, and ignores the rest.
std::string csvHeader();
void appendCsvRecord(std::string& out, const Note& note);

// JSON: an array of objects with the twelve note fields under their own names;
// dates as in CSV, absent values null.
void appendJsonRecord(std::string& out, const Note& note);

// Called once the total is known (done 0) and after each batch of notes with
// the count written so far and the total; returning false stops the export.
using ExportProgress = std::function<bool(std::size_t done, std::size_t total)>;

// What every writer of a NoteSource tells its ExportProgress: the total once
// the source has told it, the count after every `batch` notes, and the last
// count at the end. Once progress answers false the writer is to stop.
class ExportCounter {
 public:
  ExportCounter(const ExportProgress& progress, std::size_t batch) : _progress(progress), _batch(batch) {}

  // The source's total.
  void begin(std::size_t total);
  // One more note written. At the end of a batch `flush` runs (a writer's
  // buffer goes out), then progress hears the count. False once stopped.
  bool wrote(const std::function<void()>& flush = {});
  // After the last note: progress hears the final count unless it just did.
  // False when the writer was stopped.
  bool finish();

  bool stopped() const { return _stopped; }
  std::size_t written() const { return _written; }

 private:
  void tell(std::size_t done);

  const ExportProgress& _progress;
  std::size_t _batch;
  std::size_t _total = 0, _written = 0;
  bool _stopped = false;
};

// Writes the notes of `source` in order to `target` (for Markdown a new
// folder, see exportMarkdownFolder), holding a few hundred
// records at a time. A file is written into a private temporary file beside it
// (see PartialFile) that is synced and renamed over it only when complete, so
// a failed or stopped export never leaves part of a file under the chosen name
// (an earlier file there stays as it was); a symbolic link is followed and its
// target replaced. A pipe or a terminal is written straight through; a folder,
// a socket or any other device is refused. Returns false when progress
// stopped it. Throws std::runtime_error naming the file and the reason.
bool exportNotes(const NoteSource& source, const std::filesystem::path& target, ExportFormat format,
                 const ExportProgress& progress = {});
// The same for notes already in memory, in their order.
bool exportNotes(const std::vector<Note>& notes, const std::filesystem::path& target, ExportFormat format,
                 const ExportProgress& progress = {});

// The records of a JSON export, each object as a dictionary of its fields.
// Throws std::runtime_error naming the note (by position) when the text is not
// a list of objects whose values are text, numbers or null.
std::vector<Dict> parseJsonRecords(std::string_view json);

// Reads a JSON export. Throws std::runtime_error naming the note (by position)
// and the reason when the text is not such an export: a value of the wrong
// kind, a date that is none, a label Penwick does not know, a score outside
// [0, 1], a text with a lone surrogate.
std::vector<Note> parseJsonExport(std::string_view json);

// The uuids several of `notes` carry, with their 1-based positions.
std::vector<SharedUuid> sharedUuids(const std::vector<Note>& notes);

}  // namespace penwick
