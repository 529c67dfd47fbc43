// SPDX-License-Identifier: GPL-3.0-or-later
// penwick-cli passphrase set|change|remove|recovery-code and penwick-cli unlock:
// what the window's passphrase actions do, for the user's journal.
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "base/paths.h"
#include "commands.h"
#include "crypto/recovery_code.h"
#include "provider/journal_passphrase.h"
#include "provider/notes_provider.h"
#include "secret_input.h"

namespace penwick::cli {

namespace {

std::filesystem::path usersJournal() { return dataDir() / "default.sqlite"; }

// The explanation goes to stderr and the code alone to stdout, so a script can capture just the
// code. The bytes are written by length, since nothing here promises a terminating zero.
void printRecoveryCode(const crypto::SecretBytes& code) {
  std::fprintf(stderr,
               "Write this recovery code down and keep it apart from this computer. It opens the journal\n"
               "when the passphrase is lost, and it is not shown again:\n");
  const crypto::SecretBytes grouped = crypto::groupedRecoveryCode(code);
  std::fwrite(grouped.data(), 1, grouped.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// The argument is the state the caller needs. Every state other than Plain counts as locked,
// whether or not the journal has been unlocked in this process.
void requireLocked(bool locked) {
  const bool isLocked = journalLock(usersJournal()) != JournalLock::Plain;
  if (isLocked && !locked) throw std::runtime_error("the journal already has a passphrase");
  if (!isLocked && locked) throw std::runtime_error("the journal has no passphrase");
}

// "Encrypting the journal: 40%", rewritten in place on a terminal.
RekeyProgress percent(const char* what) {
  // Off a terminal no callback is handed over, which keeps carriage returns out of logs.
  if (!::isatty(STDERR_FILENO)) return {};
  // Keeps only the pointer, so what must outlive the callback; the callers pass string literals. A
  // done of 0.4 prints 40%, fractions are cut off, and the newline comes once done reaches 1.
  return [what](double done) {
    std::fprintf(stderr, "\r%s: %d%%%s", what, static_cast<int>(done * 100), done >= 1 ? "\n" : "");
    std::fflush(stderr);
  };
}

}  // namespace

int passphraseCommand(Args args) {
  const std::string action = args.empty() ? "" : args.front();
  if (!args.empty()) args.erase(args.begin());
  // Both options are taken out for every action, before the check for leftovers, so anything still
  // in args is a mistake.
  const SecretInput passphrases = SecretInput::take(args);
  const SecretInput codes = SecretInput::take(args, "--recovery-code-fd");
  if (!args.empty() || (action != "set" && action != "change" && action != "remove" && action != "recovery-code")) {
    std::fprintf(stderr,
                 "usage: penwick-cli passphrase set|change|remove|recovery-code [--passphrase-fd N]"
                 " [--recovery-code-fd N]\n");
    return 2;
  }
  const auto journal = usersJournal();
  if (action == "set") {
    // Checked before a journal is created or a passphrase asked for.
    requireLocked(false);
    if (!std::filesystem::exists(journal)) {
      // A journal that does not exist yet is made, empty, to be locked.
      NotesProvider store(NotesProvider::immediate());
      // The store lives only inside this block, so it is destroyed before setPassphrase works on
      // the file.
      if (!store.isOpen()) return 1;
    }
    const crypto::SecretBytes passphrase = readNewPassphrase(passphrases, "New passphrase: ");
    const crypto::SecretBytes code =
        setPassphrase(journal, passphrase, crypto::unlockKdf(), percent("Encrypting the journal"));
    std::fprintf(stderr, "The journal is locked with the passphrase.\n");
    printRecoveryCode(code);
    return 0;
  }
  requireLocked(true);
  // The recovery code is used only when --recovery-code-fd was given; otherwise the terminal or
  // the passphrase descriptor supplies the current passphrase.
  if (action == "change") {
    // The current passphrase, or the recovery code in its place; then the new one.
    const bool byCode = codes.fromDescriptor();
    const crypto::SecretBytes current = byCode ? codes.read("Recovery code: ") : passphrases.read("Passphrase: ");
    // The order of the two reads is part of the interface: with --passphrase-fd alone, the first
    // line is the current passphrase and the second the new one. With a recovery code, the
    // passphrase descriptor holds just the new one.
    const crypto::SecretBytes next = readNewPassphrase(passphrases, "New passphrase: ");
    changePassphrase(journal, current, byCode, next);
    std::fprintf(stderr, "The passphrase is changed.\n");
    return 0;
  }
  const crypto::SecretBytes passphrase = passphrases.read("Passphrase: ");
  if (action == "recovery-code") {
    printRecoveryCode(renewRecoveryCode(journal, passphrase));
    return 0;
  }
  // What remains here is "remove", as the other actions have returned and unknown ones were
  // refused at the top.
  removePassphrase(journal, passphrase, percent("Decrypting the journal"));
  std::fprintf(stderr, "The passphrase is removed: the journal is no longer encrypted.\n");
  return 0;
}

int unlockCommand(Args args) {
  const SecretInput codes = SecretInput::take(args, "--recovery-code-fd");
  if (!args.empty()) {
    std::fprintf(stderr, "usage: penwick-cli unlock [--recovery-code-fd N]\n");
    return 2;
  }
  requireLocked(true);
  // A failure has to arrive as an exception, since the success line follows without a test.
  unlockWithRecoveryCode(usersJournal(), codes.read("Recovery code: "));
  std::printf("The recovery code opens the journal.\n");
  return 0;
}

}  // namespace penwick::cli
