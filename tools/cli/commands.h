#pragma once
// Sub-commands of penwick-cli. Each gets the arguments from the sub-command's
// name on (argv[0] is "import", ...) and returns the exit status.

int importCommand(int argc, char** argv);
