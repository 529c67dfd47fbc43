// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Passphrases and recovery codes for penwick-cli: one line each from a file
// descriptor the caller names (--passphrase-fd N, --recovery-code-fd N), or
// typed on the terminal without echo. Never from an argument, where every
// user of the machine could read them.
#include <optional>

#include "commands.h"
#include "crypto/secret_bytes.h"

namespace penwick::cli {

class SecretInput {
 public:
  // Takes "OPTION N" out of `args`; without it, secrets come from the terminal.
  static SecretInput take(Args& args, const char* option = "--passphrase-fd");
  bool fromDescriptor() const { return _fd.has_value(); }
  // One secret; `prompt` is shown on the terminal only. Throws when there is
  // neither a descriptor nor a terminal, or the line is missing or too long.
  crypto::SecretBytes read(const char* prompt) const;

 private:
  std::optional<int> _fd;
  const char* _what = "passphrase";
};

// Unlocks the user's journal when it has a passphrase, which is read as
// SecretInput reads it (--passphrase-fd N is taken out of `args`).
void unlockUsersJournal(Args& args);

// Asks for a new passphrase: once from a descriptor, twice on a terminal.
// Throws when the two differ or the passphrase is too weak.
crypto::SecretBytes readNewPassphrase(const SecretInput& input, const char* prompt);

}  // namespace penwick::cli
