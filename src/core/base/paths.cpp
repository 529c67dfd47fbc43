// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/paths.h"

#include <sys/stat.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;

namespace penwick {

static fs::path exeDir() {
  std::error_code ec;
  auto p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::current_path() : p.parent_path();
}

fs::path assetRoot() {
  fs::path dir = exeDir();
  for (const fs::path& candidate : {dir, dir / ".." / "share" / "penwick"}) {
    std::error_code ec;
    if (fs::is_directory(candidate / "assets", ec)) return candidate.lexically_normal();
  }
  return dir;
}

fs::path fontDir() { return assetRoot() / "fonts"; }

fs::path dataDir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  fs::path base;
  if (xdg && *xdg) {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home) throw std::runtime_error("cannot find the data directory: neither XDG_DATA_HOME nor HOME is set");
    base = fs::path(home) / ".local" / "share";
  }
  return base / "penwick" / "Penwick.dev";
}

fs::path getAppSupportDir() {
  fs::path dir = dataDir();
  std::error_code ec;
  bool created = fs::create_directories(dir, ec);
  if (ec) throw std::runtime_error("cannot create " + dir.string() + ": " + ec.message());
  if (created) ::chmod(dir.c_str(), 0700);
  return dir;
}

}  // namespace penwick
