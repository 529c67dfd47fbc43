// SPDX-License-Identifier: GPL-3.0-or-later
// CSV reader and the importer's rows: any bytes are either refused as
// malformed UTF-8 (naming the right line, before any record is handed on),
// refused for a quote that is never closed (naming the line it opened on) or
// for text after a closing quote (naming its line), or read into records
// that, written back with every field quoted, read the same.
// The check passes with one row per data record, handed out with its line, or
// the file has a record shorter than its header; each row either fails as an
// import record with a plain error or gives a note with the row's uuid and
// text and nothing else.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "journal_files/csv_importer.h"
#include "journal_files/csv_reader.h"
#include "journal_files/csv_rows.h"
#include "models/note_j.h"

using namespace penwick;

namespace {

std::vector<std::vector<CsvField>> readAll(std::string_view text, std::vector<std::size_t>* lines = nullptr) {
  std::vector<std::vector<CsvField>> records;
  readCsvRecords(text, [&](std::span<CsvField> fields, std::size_t line) {
    records.emplace_back(fields.begin(), fields.end());
    if (lines) lines->push_back(line);
  });
  return records;
}

std::string quotedCsv(const std::vector<std::vector<CsvField>>& records) {
  std::string out;
  for (const auto& record : records) {
    for (std::size_t i = 0; i < record.size(); ++i) {
      if (i) out += ',';
      out += '"';
      for (char c : record[i].text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
      out += '"';
    }
    out += '\n';
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::size_t bad = findInvalidUtf8(text);
  std::vector<std::vector<CsvField>> records;
  std::vector<std::size_t> lines;
  try {
    records = readAll(text, &lines);
  } catch (const CsvError& e) {
    if (e.reason() != CsvError::Reason::kMalformedUtf8) {
      // Only the records before the open quote (or the stray text) were handed on.
      FUZZ_CHECK(bad == 0 && e.line() >= 1 && e.line() >= (lines.empty() ? 1 : lines.back()));
      return 0;
    }
    FUZZ_CHECK(bad != 0 && e.line() == bad);
    FUZZ_CHECK(records.empty());
    return 0;
  }
  FUZZ_CHECK(bad == 0);

  std::size_t previous = 1;
  for (std::size_t i = 0; i < records.size(); ++i) {
    FUZZ_CHECK(!records[i].empty());
    FUZZ_CHECK(lines[i] >= previous);
    previous = lines[i];
    for (const CsvField& f : records[i])
      if (f.quoted) FUZZ_CHECK(std::holds_alternative<std::string>(csvValue(f)));
  }

  const auto again = readAll(quotedCsv(records));
  FUZZ_CHECK(again.size() == records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    FUZZ_CHECK(again[i].size() == records[i].size());
    for (std::size_t j = 0; j < records[i].size(); ++j) FUZZ_CHECK(again[i][j].text == records[i][j].text);
  }

  bool shortRecord = false;
  for (const auto& r : records) shortRecord = shortRecord || r.size() < records.front().size();
  try {
    const CsvRows rows{std::string(text)};
    FUZZ_CHECK(!shortRecord);
    FUZZ_CHECK(rows.empty() == records.empty());
    FUZZ_CHECK(rows.size() == (records.empty() ? 0 : records.size() - 1));
    std::size_t index = 0;
    rows.forEachRow([&](const Dict& row, std::size_t line) {
      FUZZ_CHECK(++index < lines.size() && line == lines[index]);
      try {
        Note n = NoteJ::fromListRow(row, CSVImporter::importColumns());
        FUZZ_CHECK(*find(row, "uuid") == Value(n.uuid) && *find(row, "text") == Value(n.text));
        // A title column is read (empty is none); nothing else optional is.
        const Value* title = find(row, "title");
        const auto* titleText = title ? std::get_if<std::string>(title) : nullptr;
        FUZZ_CHECK(n.title == (titleText && !titleText->empty() ? std::optional(*titleText) : std::nullopt));
        FUZZ_CHECK(!n.emotionLabel && !n.emotionScore && !n.sentimentLabel && !n.sentimentScore &&
                   !n.actualEmotionLabel && !n.actualSentimentLabel && !n.predictionUpdatedAt);
      } catch (const std::runtime_error&) {
      }
      // The header may name any of the record's twelve keys, in any form.
      try {
        NoteJ::fromJson(row);
      } catch (const std::runtime_error&) {
      }
    });
    FUZZ_CHECK(index == rows.size());
  } catch (const std::runtime_error&) {
    FUZZ_CHECK(shortRecord);
  }
  return 0;
}
