// SPDX-License-Identifier: GPL-3.0-or-later
#include "test_support.h"

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace penwick::testing {

// Gives tests scoped control of things the whole process shares: folders on disk, environment
// variables and standard streams. Constructors make the change and destructors undo it, so
// overlapping helpers for the same variable or stream must end in reverse order. TempDataHome
// combines them: its base makes the folder, its ScopedEnv entries point into it, and then the hook
// runs. On the way out the variables come back before the folder is deleted.
TempDir::TempDir() {
  std::string tmpl = (fs::temp_directory_path() / "penwick-test-XXXXXX").string();
  // mkdtemp overwrites the six X characters in place, so tmpl holds the real path afterwards.
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("cannot make a temporary folder");
  _path = tmpl;
}

TempDir::~TempDir() {
  // The error_code overloads keep a failed cleanup from throwing out of the destructor.
  std::error_code ec;
  // Tests may leave read-only folders behind; the owner can always be given access back.
  for (auto it = fs::recursive_directory_iterator(_path, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(_path, ec);
}

fs::path TempDir::write(std::string_view name, std::string_view content) const {
  fs::path p = _path / name;
  std::ofstream(p, std::ios::binary) << content;
  return p;
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : _name(std::move(name)) {
  // An unset variable leaves _old empty, which differs from one set to "": the destructor unsets
  // the first and restores the second.
  if (const char* old = std::getenv(_name.c_str())) _old = old;
  if (value)
    ::setenv(_name.c_str(), value->c_str(), 1);
  else
    ::unsetenv(_name.c_str());
}

ScopedEnv::ScopedEnv(ScopedEnv&& other) noexcept
    : _name(std::move(other._name)), _old(std::move(other._old)), _active(other._active) {
  // Without this the moved-from object would restore the variable too early.
  other._active = false;
}

ScopedEnv::~ScopedEnv() {
  if (!_active) return;
  if (_old)
    ::setenv(_name.c_str(), _old->c_str(), 1);
  else
    ::unsetenv(_name.c_str());
}

std::function<void(const fs::path&)>& onNewDataHome() {
  // Built on first call, so a static initialiser in another source file can install a hook before
  // main.
  static std::function<void(const fs::path&)> hook;
  return hook;
}

TempDataHome::TempDataHome(Config config) {
  _env.reserve(2);
  _env.emplace_back("XDG_DATA_HOME", dataHome().string());
  if (config == Config::Own) _env.emplace_back("XDG_CONFIG_HOME", configHome().string());
  if (onNewDataHome()) onNewDataHome()(dataHome());
}

std::string errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

OutputCapture::OutputCapture(std::FILE* stream) : _stream(stream), _file(std::tmpfile()) {
  // Flushing before the descriptor is switched sends earlier output to its old destination;
  // restore() flushes first for the same reason.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(_stream);
  _saved = ::dup(::fileno(_stream));
  ::dup2(::fileno(_file), ::fileno(_stream));
}

OutputCapture::~OutputCapture() {
  restore();
  std::fclose(_file);
}

void OutputCapture::restore() {
  // A negative _saved means there is nothing to put back, so a second call does nothing.
  if (_saved < 0) return;
  std::cout.flush();
  std::cerr.flush();
  std::fflush(_stream);
  ::dup2(_saved, ::fileno(_stream));
  ::close(_saved);
  _saved = -1;
}

std::string OutputCapture::text() {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(_stream);
  // pread leaves the offset the stream writes at alone.
  std::string out;
  char buf[4096];
  ssize_t n;
  // Reading starts at offset 0 on each call, so text() returns everything captured so far: 5000
  // bytes arrive as 4096, then 904.
  while ((n = ::pread(::fileno(_file), buf, sizeof buf, static_cast<off_t>(out.size()))) > 0)
    out.append(buf, static_cast<size_t>(n));
  return out;
}

fs::path sourcePath(std::string_view relative) { return fs::path(PENWICK_SOURCE_DIR) / relative; }

fs::path fixturePath(std::string_view name) { return sourcePath("tests/fixtures") / name; }

}  // namespace penwick::testing
