// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A short, stable fingerprint of a text, to tell later whether it changed
// without keeping a copy of it.
#include <string>
#include <string_view>

namespace penwick {

// 16 lower-case hex digits (the start of the text's SHA-256); the same text
// gives the same fingerprint in every version and on every machine.
std::string textFingerprint(std::string_view text);

}  // namespace penwick
