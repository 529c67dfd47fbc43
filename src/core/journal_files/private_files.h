// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Writing what holds the diary: files only their owner reads, written whole
// under a temporary name and put in place only once complete and synced.
#include <filesystem>

#include "base/partial_file.h"  // writeAll
#include <string_view>

namespace penwick {

// A file descriptor closed on every path out.
struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  ~Fd();
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  // Closes now; false (errno set) when closing reports a failed write.
  bool close();
};

// Makes the folder's entries durable (a rename into it, a new file).
void syncFolder(const std::filesystem::path& folder);

// The folder `target` is to be made in ("." for a bare name).
std::filesystem::path folderOf(const std::filesystem::path& target);

}  // namespace penwick
