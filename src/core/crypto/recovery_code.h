// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The recovery code: 24 characters (120 random bits) from an alphabet without
// look-alikes (no 0, 1, O or I), shown in six groups of four.
#include <optional>
#include <string_view>

#include "crypto/secret_bytes.h"

namespace penwick::crypto {

inline constexpr std::size_t kRecoveryCodeLength = 24;

// A new code, without separators.
SecretBytes newRecoveryCode();
// "ABCD-EFGH-…" for showing and writing down.
SecretBytes groupedRecoveryCode(const SecretBytes& code);
// The code as typed (any case, spaces and dashes anywhere), or nothing when it
// cannot be a recovery code.
std::optional<SecretBytes> parseRecoveryCode(std::string_view typed);

}  // namespace penwick::crypto
