// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The data keys of the unlocked journals in this process, found by key id.
// Every file that a key seals (the journal, its log, its backups) names it.
#include <memory>

#include "crypto/journal_envelope.h"
#include "crypto/secret_bytes.h"

namespace penwick::crypto {

using KeyPtr = std::shared_ptr<const SecretBytes>;

// Keeps `key` for the files that name `keyId`.
void rememberKey(const Id& keyId, SecretBytes key);
// The key, or null when no unlocked journal has it.
KeyPtr findKey(const Id& keyId);
// Wipes every key. An open connection keeps its own until it closes, so the
// stores are closed first.
void forgetKeys();

}  // namespace penwick::crypto
