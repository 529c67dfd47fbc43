// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up of the real program: from process start to the first frame on
// screen, with the shipped models and a store of 10,000 notes, and the resident
// memory half a second later. Run under a display (xvfb-run) or offscreen.
//
// The program reports the moment of its first frame when PENWICK_STARTUP_PROBE=1.
// Set PENWICK_BIN to time another build of it.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "provider/notes_provider.h"

// Launches the program as a child process once per sample and takes the time to its first frame
// from what the child prints on a pipe. programPath picks the binary and dataHome fills the store
// once, both before timing starts. startOnce then builds the child's environment, spawns it and
// reads its output until it ends. BM_StartToFirstFrame hands each result to the library as manual
// time, because the interval ends inside another process.
extern char** environ;

namespace fs = std::filesystem;
using namespace penwick;

namespace {
constexpr int kNotes = 10000;

// CLOCK_MONOTONIC is shared by all processes and unaffected by wall clock changes, so a child's
// reading on it can be compared with one taken here.
long long monotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

fs::path programPath() {
  if (const char* bin = std::getenv("PENWICK_BIN")) return bin;
  // Two levels up from this binary: build/bench/startup_bench gives build/penwick.
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "penwick";
}

// A data folder holding 10,000 notes with text and predictions, made once and
// kept beside the benchmark for later runs.
fs::path dataHome() {
  const fs::path home = fs::read_symlink("/proc/self/exe").parent_path() / "startup_bench_data";
  // The marker is created only after the last note is stored, so an interrupted fill is wiped and
  // begun again. Its name must change with kNotes or the sample notes, or an old folder is reused.
  const fs::path ready = home / "ready-10000";
  if (fs::exists(ready)) return home;
  fs::remove_all(home);
  fs::create_directories(home);
  ::setenv("XDG_DATA_HOME", home.c_str(), 1);
  NotesProvider store(NotesProvider::immediate());
  if (!store.isOpen()) throw std::runtime_error("cannot open the benchmark store");
  const char* emotions[] = {"sadness", "joy", "love", "anger", "fear", "surprise"};
  for (int i = 0; i < kNotes; ++i) {
    const Note note = store.addNote();
    Note edited = note;
    edited.text = "Day " + std::to_string(i) +
                  "\nWalked to the harbour before work and watched the ferries come in. "
                  "The coffee was too strong, the meeting ran long, and still it felt like a good day.";
    store.updateNote(edited);
    Dict result{{"noteId", note.uuid},
                {"emotionLabel", std::string(emotions[i % 6])},
                {"emotionScore", 0.8},
                {"sentimentLabel", std::string(i % 3 ? "POSITIVE" : "NEGATIVE")},
                {"sentimentScore", 0.7}};
    store.updateNote(note, result);
  }
  std::FILE* f = std::fopen(ready.c_str(), "w");
  if (f) std::fclose(f);
  return home;
}

struct Run {
  double firstFrameSeconds;
  double residentMiB;
};

Run startOnce(const fs::path& program, const fs::path& home) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    // Inherited copies are dropped first, since with duplicate names a lookup may find the old
    // value. The lengths 14 and 22 take in the equals sign, so longer names that merely start
    // alike are kept.
    if (std::strncmp(*e, "XDG_DATA_HOME=", 14) && std::strncmp(*e, "PENWICK_STARTUP_PROBE=", 22)) env.emplace_back(*e);
  }
  env.push_back("XDG_DATA_HOME=" + home.string());
  env.push_back("PENWICK_STARTUP_PROBE=1");
  std::vector<char*> envp;
  // These pointers reach into the strings of env, so env must be complete by now and stay
  // unchanged until the spawn.
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  int out[2];
  if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::string path = program.string();
  char* argv[] = {path.data(), nullptr};

  pid_t pid = 0;
  // Read before the spawn, so that process creation counts as start-up.
  const long long start = monotonicNs();
  int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  // posix_spawn returns the error number instead of setting errno.
  if (rc != 0) throw std::runtime_error("cannot start " + path + ": " + std::strerror(rc));

  std::FILE* lines = ::fdopen(out[0], "r");
  long long frame = 0;
  long rss = 0;
  char key[32];
  long long value;
  // End of input comes only once every write end is closed, which is why the parent closes its own
  // copy above. The width 31 leaves room for the terminator in key.
  while (std::fscanf(lines, "%31s %lld", key, &value) == 2) {
    if (!std::strcmp(key, "first-frame")) frame = value;
    if (!std::strcmp(key, "rss-kb")) rss = static_cast<long>(value);
  }
  std::fclose(lines);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A frame still at 0 means none was reported.
  if (!frame || !WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(path + " did not start");
  return {(frame - start) / 1e9, rss / 1024.0};
}

void BM_StartToFirstFrame(benchmark::State& state) {
  const fs::path program = programPath();
  fs::path home;
  try {
    home = dataHome();
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  double rss = 0;
  int runs = 0;
  for (auto _ : state) {
    try {
      Run run = startOnce(program, home);
      state.SetIterationTime(run.firstFrameSeconds);
      rss += run.residentMiB;
      ++runs;
    } catch (const std::exception& e) {
      state.SkipWithError(e.what());
      return;
    }
  }
  state.counters["rss_MiB"] = runs ? rss / runs : 0;
  state.counters["notes"] = kNotes;
}
// One launch per repetition, so the aggregates are taken over 15 separate starts.
BENCHMARK(BM_StartToFirstFrame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true);
}  // namespace

BENCHMARK_MAIN();
