// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/file_reading.h"

#include <cerrno>
#include <cstring>
#include <fstream>

namespace fs = std::filesystem;

namespace penwick {

// Finds the size by seeking to the end, then reads everything in one go; any failure becomes a
// FileReadError.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FileReadError(path, errno == ENOENT ? "file not found" : std::strerror(errno));
  std::error_code ec;
  if (fs::is_directory(path, ec)) throw FileReadError(path, "is a directory");
  std::string data;
  in.seekg(0, std::ios::end);
  auto size = in.tellg();
  // An empty file skips the read and gives an empty string; a failed tellg returns -1 and is
  // caught by the stream check below.
  if (size > 0) {
    data.resize(static_cast<size_t>(size));
    in.seekg(0);
    in.read(data.data(), size);
  }
  if (!in) throw FileReadError(path, "cannot read");
  return data;
}

}  // namespace penwick
