#pragma once
// The import record: a note read from a loosely typed dictionary (a CSV row).
#include <string>
#include <vector>

#include "models/note.h"
#include "models/value.h"

namespace penwick {

struct NoteJ {
  // Renames "date" -> "createdAt" and "modifiedDate" -> "updatedAt", then fromJson.
  static Note fromListRow(const Dict& row, const std::vector<std::string>& columns);
  // Reads the twelve keys; throws std::runtime_error on a missing or mistyped
  // required value or a date that does not parse.
  static Note fromJson(const Dict& json);
};

}  // namespace penwick
