// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A journal locked with a passphrase: unlocking it, and turning the lock on,
// changing it and turning it off.
//
// Turning the lock on or off writes the whole journal anew into a file beside
// it ("<journal>-rekey") and renames that over the journal, so a kill at any
// moment leaves either the old journal or the new one. No connection of this
// process may have the journal open meanwhile, and another program's makes it
// fail with "in use". Changing the passphrase rewrites only the envelope.
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "crypto/journal_envelope.h"
#include "crypto/secret_bytes.h"

namespace penwick {

using crypto::KdfParams;
using crypto::SecretBytes;

// A passphrase or recovery code that does not open the journal.
class WrongSecret : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Why `passphrase` will not do ("a passphrase needs at least 8 characters"), or nothing.
std::optional<std::string> weakPassphrase(const SecretBytes& passphrase);

enum class JournalLock {
  Plain,     // no passphrase (or no journal yet)
  Locked,    // a passphrase, and its key is not known to this process
  Unlocked,  // a passphrase, and the key is at hand
};
// Throws std::runtime_error when the journal's envelope is damaged or unreadable.
JournalLock journalLock(const std::filesystem::path& journal);
// Whether the journal has a passphrase; a damaged envelope counts as one. Never throws.
bool hasPassphrase(const std::filesystem::path& journal) noexcept;

// Makes the journal's key known to this process. Throws WrongSecret.
void unlockJournal(const std::filesystem::path& journal, const SecretBytes& passphrase);
// The same with the recovery code as typed (groups and case do not matter).
void unlockWithRecoveryCode(const std::filesystem::path& journal, const SecretBytes& typedCode);

// Fraction done, from 0 to 1; called on the calling thread.
using RekeyProgress = std::function<void(double)>;

// Locks a plain journal under `passphrase` and returns the recovery code,
// which is shown once. The journal stays unlocked.
SecretBytes setPassphrase(const std::filesystem::path& journal, const SecretBytes& passphrase,
                          const KdfParams& kdf = crypto::unlockKdf(), const RekeyProgress& progress = {});
// Replaces the passphrase; `current` is the passphrase, or the recovery code
// when `currentIsRecoveryCode`. The journal's data is not written again; the
// journal is unlocked after.
void changePassphrase(const std::filesystem::path& journal, const SecretBytes& current, bool currentIsRecoveryCode,
                      const SecretBytes& newPassphrase, const KdfParams& kdf = crypto::unlockKdf());
// A new recovery code in place of the old one, which no longer opens the journal.
SecretBytes renewRecoveryCode(const std::filesystem::path& journal, const SecretBytes& passphrase,
                              const KdfParams& kdf = crypto::unlockKdf());
// Makes the journal plain again and forgets its key.
void removePassphrase(const std::filesystem::path& journal, const SecretBytes& passphrase,
                      const RekeyProgress& progress = {});

// The file a lock or removal writes before it takes the journal's place; one
// left by a killed process is removed by the next store that opens the journal.
std::filesystem::path rekeyPath(const std::filesystem::path& journal);

// Forgets every journal key this process holds (on lock and at the end).
void forgetJournalKeys();

// Bytes to keep in a file beside `journal` (its recovery file): sealed with the
// journal's key when it has a passphrase (which must be unlocked), as they are
// when it has none.
std::string sealBeside(const std::filesystem::path& journal, std::string_view bytes);
// What sealBeside() gave; bytes that were never sealed come back as they are.
// Throws std::runtime_error when the key is not known or the bytes were changed.
std::string openBeside(std::string_view stored);

}  // namespace penwick
