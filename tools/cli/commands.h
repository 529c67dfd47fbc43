#pragma once
// penwick-cli subcommands. Each takes the arguments after its name and returns
// the process exit status.
#include <string>
#include <vector>

namespace penwick::cli {

using Args = std::vector<std::string>;

// import FILE
int importCommand(Args args);

}  // namespace penwick::cli
