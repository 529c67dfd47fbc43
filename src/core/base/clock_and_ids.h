// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The current time and new note ids.
#include <string>

#include "base/date_time.h"

namespace penwick {

DateTime currentDateTime();
// Random version-4 UUID, 36 characters, lower-case hex.
std::string randomString();

}  // namespace penwick
