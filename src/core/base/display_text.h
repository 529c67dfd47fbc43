#pragma once
// How a note's date and text read in the notes list.
#include <string>
#include <string_view>

#include "base/date_time.h"

namespace penwick {

// "Fri, Dec 15, 2023 5:42 PM" (ICU skeletons "yMMMEd" + " " + "jm", en_US, local time).
// ICU puts U+202F before AM/PM.
std::string toDateString(DateTime t);
// "12/15/2023 5:42 PM": the same instant for a narrow place.
std::string toShortDateString(DateTime t);
// First line, cut at 20 UTF-16 code units with "..."; never splits a surrogate pair.
std::string getExcerpt(std::string_view text);

}  // namespace penwick
