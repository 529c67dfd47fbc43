// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// penwick-cli subcommands. Each takes the arguments after its name and returns
// the process exit status; errors it cannot handle are thrown.
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace penwick::cli {

using Args = std::vector<std::string>;

// Where the models and vocabularies come from: the shipped ones, or the folder
// given with "--models DIR" (a candidate set, named as in assets/models).
struct ModelSource {
  std::filesystem::path root;
  std::filesystem::path folder;
  // The shipped set, whose manifest must be there; a candidate folder is
  // checked against a manifest only when it has one.
  bool shipped = false;
};
// Removes "--models DIR" from args when present.
ModelSource takeModelSource(Args& args);

// classify [--models DIR] < TEXT, or classify --all [--models DIR] [--passphrase-fd N]
int classifyCommand(Args args);
// eval emotion|sentiment FILE [--models DIR]
int evalCommand(Args args);
// import FILE
int importCommand(Args args);
// export FILE [--format csv|json]
int exportCommand(Args args);
// backup FILE
int backupCommand(Args args);
// passphrase set|change|remove|recovery-code [--passphrase-fd N] [--recovery-code-fd N]
int passphraseCommand(Args args);
// unlock [--recovery-code-fd N]
int unlockCommand(Args args);

}  // namespace penwick::cli
