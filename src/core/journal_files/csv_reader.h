// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reads comma-separated records from UTF-8 text.
//
// Fields are separated by ","; a field that starts with a double quote runs to
// the matching closing quote, holds commas and line breaks, and reads "" as one
// quote. Outside quotes a record ends at "\n", "\r\n" or a lone "\r" (files
// from older Macs end their lines so). Text between a closing quote and the
// next comma or line end is refused: it would silently join the field. Other
// quoting that does not follow these rules (a quote inside an unquoted field)
// is read leniently.
#include <cstddef>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "models/value.h"

namespace penwick {

struct CsvField {
  std::string text;     // exactly as written, quotes removed and "" made one
  bool quoted = false;  // the field started with a double quote
};

// Bad input the reader cannot accept. Carries the line: of the malformed
// UTF-8, or where the unclosed quote opened.
class CsvError : public std::runtime_error {
 public:
  enum class Reason { kMalformedUtf8, kUnclosedQuote, kTextAfterQuote };
  CsvError(std::size_t line, const std::string& what, Reason reason = Reason::kMalformedUtf8)
      : std::runtime_error(what), _line(line), _reason(reason) {}
  std::size_t line() const { return _line; }
  Reason reason() const { return _reason; }

 private:
  std::size_t _line;
  Reason _reason;
};

// Fields of one record and the 1-based line it starts on. The span and its
// strings are reused for the next record: move or copy what you keep.
using CsvRecordHandler = std::function<void(std::span<CsvField> fields, std::size_t line)>;

// Calls onRecord for every record in order. A UTF-8 byte-order mark at the start
// is skipped; a line break at the very end starts no record; an empty line is a
// record of one empty field. Throws CsvError when the text is not valid UTF-8,
// before any record is handed on, and when a quoted field runs to the end of
// the text or has text after its closing quote, once the records before it
// have been handed on. Lines are counted at "\n", "\r\n" and a lone "\r".
void readCsvRecords(std::string_view data, const CsvRecordHandler& onRecord);
// The same over a piece of a longer text that starts a record on line
// `firstLine`: lines, those of errors too, count from there, and a byte-order
// mark is looked for on line 1 only. Returns the line after the piece's last
// line break, so the next piece can start there.
std::size_t readCsvRecords(std::string_view data, std::size_t firstLine, const CsvRecordHandler& onRecord);

// Where the last record of `data` (which starts a record, and the file when
// `fileStart`) that ends in a line feed ends, just past that line feed; 0 when
// none does. Follows the quoting of readCsvRecords, so the text cut there reads
// as the whole text does.
std::size_t lastRecordEnd(std::string_view data, bool fileStart);

// The value a field stands for: an unquoted field whose whole text is a number
// becomes an integer (when it fits 64 bits) or a real; everything else is text.
Value csvValue(const CsvField& field);
Value csvValue(CsvField&& field);

// The 1-based line of the first malformed UTF-8 sequence, or 0 when the text is valid.
std::size_t findInvalidUtf8(std::string_view data);

}  // namespace penwick
