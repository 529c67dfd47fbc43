// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How a note's date and text read in the window.
#include <string>
#include <string_view>
#include <vector>

#include "base/date_time.h"

namespace penwick {

// The locale dates are written in: the first of LC_ALL, LC_TIME and LANG that
// is set, without its encoding or modifier ("de_DE.UTF-8@euro" is "de_DE");
// "en_US" when none is, or it is C or POSIX.
std::string displayLocaleName();

// How much of a date a place has room for; every form ends with the time of
// day (skeleton "jm": 12- or 24-hour clock as the locale has it).
enum class DateForm {
  kFull,     // "yMMMEd": "Fri, Dec 15, 2023 5:42 PM"
  kMedium,   // "yMMMd":  "Dec 15, 2023 5:42 PM"
  kNumeric,  // "yMd":    "12/15/2023 5:42 PM"
};
inline constexpr DateForm kDateForms[] = {DateForm::kFull, DateForm::kMedium, DateForm::kNumeric};

// The instant in local time, in the display locale. ICU puts U+202F before AM/PM.
std::string formatDate(DateTime t, DateForm form);
// The instant in local time with any ICU skeleton ("yMMM": "Dec 2023").
std::string formatSkeleton(DateTime t, const char* skeleton);
// A local day without a time: "Fri, Dec 15, 2023" ("yMMMEd").
std::string formatDay(LocalDay day);
// The pattern formatDate uses for `form` in the display locale ("EEE, MMM d, y h:mm a").
std::string datePattern(DateForm form);
std::string toDateString(DateTime t);
std::string toShortDateString(DateTime t);
// The same pattern for a Qt date-time field (QDateTimeEdit::setDisplayFormat):
// "ddd, MMM d, yyyy h:mm AP". Fields Qt cannot show are dropped.
std::string qtDateFormat(std::string_view icuPattern);
// Instants that, formatted, show every month and weekday name at a two-digit
// hour: the widest a form gets in any locale, so one form can be chosen for a
// whole column of dates.
std::vector<DateTime> widestDateSamples();
// The locale's first day of the week, 1 (Sunday) to 7 (Saturday).
int firstDayOfWeek();

// First line, cut at 20 UTF-16 code units with "..."; never splits a surrogate pair.
std::string getExcerpt(std::string_view text);
// The first line whole, but no longer than `maxUnits` UTF-16 code units (a
// row elides it to its own width).
std::string firstLine(std::string_view text, std::size_t maxUnits = 300);

}  // namespace penwick
