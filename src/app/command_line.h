// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's own options, answered before the toolkit, the window or the
// models are touched, so they work without a display.
#include <cstdio>
#include <optional>

namespace penwick {

// "--version" and "--help" (or "-h") print to `out` and give the exit status;
// anything else gives nothing and is left to the toolkit (-platform, -style…).
std::optional<int> answerCommandLine(int argc, const char* const* argv, std::FILE* out = stdout);

}  // namespace penwick
