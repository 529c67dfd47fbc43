// SPDX-License-Identifier: GPL-3.0-or-later
// penwick-cli: the classifiers and the importer from the command line,
// for scripting and for measuring the models.
#include <cstdio>
#include <exception>
#include <string>

#include "base/diagnostics.h"
#include "base/paths.h"
#include "base/version.h"
#include "commands.h"
#include "nlp/tflite_model.h"

namespace penwick::cli {

// Takes the option out of args wherever it stands, so callers can check what is left by count:
// "emotion f.tsv --models d" leaves "emotion f.tsv". Only the first --models is taken; a second
// one stays behind and trips the caller's check for extra arguments.
ModelSource takeModelSource(Args& args) {
  for (auto it = args.begin(); it != args.end(); ++it) {
    if (*it != "--models") continue;
    if (it + 1 == args.end()) throw std::runtime_error("--models needs a folder");
    // The folder is copied before the erase, which destroys the string it points to. The erase
    // also invalidates the iterator, hence the return straight after it.
    ModelSource source{"", *(it + 1), false};
    args.erase(it, it + 2);
    return source;
  }
  return {assetRoot(), kModelFolder, true};
}

namespace {

// One row serves both the help text and the dispatch in main. The arguments are passed by value,
// so a command may erase the options it has handled.
struct Command {
  const char* name;
  const char* usage;
  int (*run)(Args);
};

// The order here is the order of the help. Each usage begins with the command's own name, because
// usage() prints only "penwick-cli " before it; further lines of a text bring their own
// indentation.
const Command commands[] = {
    {"classify",
     "classify [--models DIR] < TEXT   print the prediction for the text on standard input\n"
     "  penwick-cli classify --all [--models DIR] [--passphrase-fd N]   classify every note of the journal that\n"
     "      has none on every core, storing each answer as it comes; Ctrl+C stops after the notes on their way",
     classifyCommand},
    {"eval", "eval emotion|sentiment FILE [--models DIR]   score a file of LABEL<TAB>TEXT lines", evalCommand},
    {"import",
     "import FILE|FOLDER [--passphrase-fd N]   store every note of a CSV file, a Penwick or Day One export\n"
     "      (.json, .zip) or of Markdown files (a folder, or one .md/.txt file) in the journal",
     importCommand},
    {"export",
     "export FILE [--format csv|json|markdown|pdf] [--no-mood] [--passphrase-fd N]   write every note to FILE\n"
     "      (JSON or PDF when it ends in .json or .pdf; Markdown: a new folder of one .md file per note; PDF: the\n"
     "      notes on pages, the mood under each date unless --no-mood); the file is plain text",
     exportCommand},
    {"backup",
     "backup FILE [--passphrase-fd N]   write a consistent copy of the journal database, even while Penwick runs",
     backupCommand},
    {"restore",
     "restore FILE [--passphrase-fd N] [--backup-passphrase-fd N]   make the backup FILE the journal, once it\n"
     "      passes its checks; the journal as it was is kept in the backups folder. A backup locked with a\n"
     "      passphrase the journal no longer has asks for that one. Refused while Penwick's window is open on\n"
     "      the journal",
     restoreCommand},
    {"passphrase",
     "passphrase set|change|remove|recovery-code [--passphrase-fd N] [--recovery-code-fd N]\n"
     "      lock the journal with a passphrase (set prints the recovery code), change it (the current passphrase,\n"
     "      or the recovery code, then the new one), remove it, or make a new recovery code",
     passphraseCommand},
    {"unlock", "unlock [--recovery-code-fd N]   check that a recovery code opens the journal", unlockCommand},
};

// The stream decides the exit status: help that was asked for goes to stdout with 0, help after a
// mistake goes to stderr with 2.
int usage(std::FILE* out) {
  std::fprintf(out, "usage: penwick-cli COMMAND [ARGS] | --version | --help\n");
  for (const Command& c : commands) std::fprintf(out, "  penwick-cli %s\n", c.usage);
  std::fprintf(out,
               "A journal with a passphrase asks for it on the terminal, without echo, or reads it as one line\n"
               "from the file descriptor given with --passphrase-fd; never from an argument.\n");
  return out == stdout ? 0 : 2;
}

}  // namespace
}  // namespace penwick::cli

// Sets up the process-wide settings before any command runs, then hands over to the row of
// commands whose name matches exactly. The command's return value becomes the exit status.
int main(int argc, char** argv) {
  penwick::dropRelativeXdgDirs();
  // Errors go to the terminal, which must not show a file's (diary) text unasked.
  penwick::setQuoteValues(penwick::debugRequested());
  using namespace penwick::cli;
  // Must come before argv[1] is made into a string, and it also guarantees that argv + 2 below is
  // not past argv + argc.
  if (argc < 2) return usage(stderr);
  const std::string name = argv[1];
  if (name == "-h" || name == "--help" || name == "help") return usage(stdout);
  if (name == "--version") {
    std::printf("penwick-cli %s\n", penwick::kVersion);
    return 0;
  }
  for (const Command& c : commands) {
    if (name != c.name) continue;
    try {
      // For "penwick-cli eval emotion f.tsv" argc is 4 and the command gets the two strings
      // "emotion" and "f.tsv".
      return c.run(Args(argv + 2, argv + argc));
    } catch (const std::exception& e) {
      // Commands throw what they cannot handle, and it ends here as one line naming the command.
      // The command's locals are already destroyed by then, so its files and stores are closed
      // before the message appears.
      std::fprintf(stderr, "penwick-cli %s: %s\n", c.name, e.what());
      return 1;
    }
  }
  std::fprintf(stderr, "penwick-cli: unknown command \"%s\"\n", name.c_str());
  return usage(stderr);
}
