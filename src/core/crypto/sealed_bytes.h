// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Bytes kept beside a journal with a passphrase (its recovery file) sealed with
// the journal's data key: a magic line, the key's id, a nonce, then the bytes
// encrypted and authenticated (XChaCha20-Poly1305).
#include <string>
#include <string_view>

#include "crypto/journal_envelope.h"

namespace penwick::crypto {

// Throws std::runtime_error when the key named `keyId` is not known.
std::string seal(const Id& keyId, std::string_view plain);
bool isSealed(std::string_view stored);
// What seal() sealed. Throws std::runtime_error when the key is not known, or
// the bytes were changed ("damaged").
std::string unseal(std::string_view stored);

}  // namespace penwick::crypto
