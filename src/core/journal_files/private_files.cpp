// SPDX-License-Identifier: GPL-3.0-or-later
#include "journal_files/private_files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

namespace penwick {

// Closes file descriptors and syncs folders for code that writes private files. Fd::close sets fd
// to -1 before closing, so the destructor cannot close that number again; syncFolder ignores
// failures.
Fd::~Fd() {
  if (fd >= 0) ::close(fd);
}

bool Fd::close() {
  const int f = fd;
  fd = -1;
  return f < 0 || ::close(f) == 0;
}

void syncFolder(const fs::path& folder) {
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.fd >= 0) ::fsync(dir.fd);
}

fs::path folderOf(const fs::path& target) {
  return target.parent_path().empty() ? fs::path(".") : target.parent_path();
}

}  // namespace penwick
