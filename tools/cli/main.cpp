#include <cstdio>
#include <cstring>

#include "commands.h"

namespace {
int usage() {
  std::fprintf(stderr, "usage: penwick-cli import FILE.csv\n");
  return 2;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  if (std::strcmp(argv[1], "import") == 0) return importCommand(argc - 1, argv + 1);
  return usage();
}
