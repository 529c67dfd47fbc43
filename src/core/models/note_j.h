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
  // Renames "date" -> "createdAt" and "modifiedDate" -> "updatedAt", then fromJson.
  // Errors name the row's own column ("date"), not the renamed key.
  static Note fromListRow(const Dict& row, const std::vector<std::string>& columns);
  // Reads the twelve keys; throws std::runtime_error on a missing or mistyped
  // required value or a date that does not parse.
  static Note fromJson(const Dict& json);
  // fromJson keeping all twelve fields, for a journal's own export read back:
  // labels must be Penwick's own and scores from 0 to 1.
  static Note fromJsonRecord(const Dict& json);
  // A new unsaved note with the four required values only: an import never
  // carries titles, labels, scores or prediction times.
  Note toStoreObject() const;
};

}  // namespace penwick
