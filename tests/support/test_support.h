// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the tests share: throwaway folders, the data folder the store opens,
// the message of a failure, what a piece of code prints, and the fixtures.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <optional>
#include <vector>

namespace penwick::testing {

// A new empty folder under the system's temporary folder, removed with all it
// holds when this goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return _path; }
  // Writes `content` to a file of that name in the folder and returns its path.
  std::filesystem::path write(std::string_view name, std::string_view content) const;

 private:
  std::filesystem::path _path;
};

// Sets (or, with nullopt, unsets) one environment variable for as long as it
// lives; the previous value comes back after.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(ScopedEnv&& other) noexcept;
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ScopedEnv& operator=(ScopedEnv&&) = delete;

 private:
  std::string _name;
  std::optional<std::string> _old;
  bool _active = true;
};

// Called with the data folder of every new TempDataHome once its variables are
// set: a test program can put a journal there first (the runs of the store's
// tests on a journal with a passphrase).
std::function<void(const std::filesystem::path& dataHome)>& onNewDataHome();

// Points XDG_DATA_HOME at "data" and XDG_CONFIG_HOME at "config" in a new
// folder for as long as it lives, so the store opens an empty journal and the
// window empty settings of their own; the previous values come back after.
class TempDataHome : public TempDir {
 public:
  // Inherited leaves XDG_CONFIG_HOME as it is, for tests that set up their own.
  enum class Config { Own, Inherited };
  explicit TempDataHome(Config config = Config::Own);
  std::filesystem::path dataHome() const { return path() / "data"; }
  std::filesystem::path configHome() const { return path() / "config"; }

 private:
  std::vector<ScopedEnv> _env;
};

// The message of the std::exception `f` throws, or "(no error)".
std::string errorOf(const std::function<void()>& f);

// Collects what is written to a standard stream (by stdio, iostreams or the
// file descriptor itself) while it lives.
class OutputCapture {
 public:
  explicit OutputCapture(std::FILE* stream = stdout);
  ~OutputCapture();
  OutputCapture(const OutputCapture&) = delete;
  OutputCapture& operator=(const OutputCapture&) = delete;
  // What has been written so far.
  std::string text();

 private:
  void restore();
  std::FILE* _stream;
  std::FILE* _file;
  int _saved = -1;
};

// A file below tests/fixtures of the source tree.
std::filesystem::path fixturePath(std::string_view name);
// A file or folder of the source tree (shipped models, the tools).
std::filesystem::path sourcePath(std::string_view relative = {});

}  // namespace penwick::testing
