// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;

namespace penwick {

// Finds the program's folders from two sources: the running executable's location for shipped
// assets, and the environment for the user's data, configuration and runtime folders. Data and
// configuration paths go through xdgOrHome, which throws when no base is found; the runtime folder
// has no fallback and comes back empty. Only getAppSupportDir creates anything on disk.
static fs::path exeDir() {
  std::error_code ec;
  auto p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::current_path() : p.parent_path();
}

fs::path assetRoot() {
  fs::path dir = exeDir();
  for (const fs::path& candidate : {dir, dir / ".." / "share" / "penwick"}) {
    std::error_code ec;
    // Normalising is purely textual: /usr/bin/../share/penwick becomes /usr/share/penwick.
    if (fs::is_directory(candidate / "assets", ec)) return candidate.lexically_normal();
  }
  // With no assets folder in either place the caller still gets a path, not an error.
  return dir;
}

fs::path fontDir() { return assetRoot() / "fonts"; }

namespace {
constexpr const char* kXdgBaseDirs[] = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME",
                                        "XDG_RUNTIME_DIR"};

// `variable` if absolute, else ~/`fallback`.
fs::path xdgOrHome(const char* variable, const char* fallback, const char* what) {
  if (auto dir = xdgBaseDir(variable)) return *dir;
  const char* home = std::getenv("HOME");
  if (!home || !*home)
    throw std::runtime_error(std::string("cannot find the ") + what + " directory: neither " + variable +
                             " nor HOME is set");
  return fs::path(home) / fallback;
}
}  // namespace

std::optional<fs::path> xdgBaseDir(const char* variable) {
  const char* value = std::getenv(variable);
  // An empty value fails here too, since its first character is the terminator.
  if (!value || value[0] != '/') return std::nullopt;
  return fs::path(value);
}

void dropRelativeXdgDirs() {
  for (const char* variable : kXdgBaseDirs) {
    const char* value = std::getenv(variable);
    if (value && value[0] != '/') ::unsetenv(variable);
  }
}

fs::path dataDir() { return xdgOrHome("XDG_DATA_HOME", ".local/share", "data") / "penwick" / "Penwick.dev"; }

fs::path getAppSupportDir() {
  fs::path dir = dataDir();
  std::error_code ec;
  // False without an error when the folder already exists, so an existing folder keeps its mode.
  bool created = fs::create_directories(dir, ec);
  if (ec) throw std::runtime_error("cannot create " + dir.string() + ": " + ec.message());
  if (created) ::chmod(dir.c_str(), 0700);
  return dir;
}

fs::path configHome() { return xdgOrHome("XDG_CONFIG_HOME", ".config", "configuration"); }

std::optional<fs::path> privateRuntimeDir() {
  auto dir = xdgBaseDir("XDG_RUNTIME_DIR");
  struct stat st {};
  if (!dir || ::stat(dir->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  // The mask covers the group and other bits: 0700 passes, 0750 leaves 050 and is refused.
  if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) return std::nullopt;
  return dir;
}

}  // namespace penwick
