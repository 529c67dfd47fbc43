// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The import record: a note read from a loosely typed dictionary (a CSV row).
#include <optional>
#include <string>
#include <vector>

#include "models/note.h"
#include "models/value.h"

namespace penwick {

// The record has the same twelve fields as a note.
struct NoteJ : Note {
  // Renames "date" -> "createdAt" and "modifiedDate" -> "updatedAt", then reads
  // the listed columns as fromJsonRecord does: a CSV row's four import columns
  // give a note with the four required values only, a row of every field
  // (recordColumns, as Penwick's own export and the other imported forms give
  // it) the whole note. Errors name the row's own column ("date"), not the
  // renamed key.
  static Note fromListRow(const Dict& row, const std::vector<std::string>& columns);
  // Reads the twelve keys; throws std::runtime_error on a missing or mistyped
  // required value or a date that does not parse.
  static Note fromJson(const Dict& json);
  // fromJson keeping all twelve fields, for a journal's own export read back:
  // labels must be Penwick's own and scores from 0 to 1.
  static Note fromJsonRecord(const Dict& json);
  // A new unsaved note with the four required values only.
  Note toStoreObject() const;

  // The twelve fields of a note under their own names, in schema order.
  static const std::vector<std::string>& recordColumns();
  // A note as a record of those fields: dates as UTC instants to the
  // microsecond, absent values as no value. fromJsonRecord reads it back equal.
  static Dict toRecord(const Note& note);
};

}  // namespace penwick
