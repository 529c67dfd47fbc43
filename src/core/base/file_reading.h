// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whole files read into memory.
#include <filesystem>
#include <stdexcept>
#include <string>

namespace penwick {

// Thrown by readFile: what() is "<path>: <reason>", reason() the reason alone.
class FileReadError : public std::runtime_error {
 public:
  FileReadError(const std::filesystem::path& path, std::string reason)
      : std::runtime_error(path.string() + ": " + reason), _reason(std::move(reason)) {}
  const std::string& reason() const { return _reason; }

 private:
  std::string _reason;
};

// Reads a whole file. Throws FileReadError: "file not found", "is a directory",
// the system's reason, or "cannot read".
std::string readFile(const std::filesystem::path& path);

}  // namespace penwick
