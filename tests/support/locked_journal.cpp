// SPDX-License-Identifier: GPL-3.0-or-later
// With PENWICK_TEST_LOCKED=1, every test's data folder starts with an empty
// journal that has a passphrase and is unlocked: what the tests check of a
// plain journal must hold for it too.
#include <cstdlib>
#include <cstring>

#include "base/paths.h"
#include "provider/journal_passphrase.h"
#include "provider/notes_provider.h"
#include "test_support.h"

namespace {
const bool installed = [] {
  const char* locked = std::getenv("PENWICK_TEST_LOCKED");
  if (!locked || std::strcmp(locked, "1") != 0) return false;
  penwick::testing::onNewDataHome() = [](const std::filesystem::path&) {
    { penwick::NotesProvider store(penwick::NotesProvider::immediate()); }
    penwick::setPassphrase(penwick::dataDir() / "default.sqlite", penwick::SecretBytes::copyOf("test passphrase"),
                           {1, 8192});
  };
  return true;
}();
}  // namespace
