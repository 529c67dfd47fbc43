// SPDX-License-Identifier: GPL-3.0-or-later
// The window's saves while `penwick-cli import` (its own process) stores
// 100,000 rows into the same journal: how long a save takes to land (the
// window's store never waits for the lock; a refused save is retried as the
// window retries it), and how long the write-ahead log grows meanwhile.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include "base/clock_and_ids.h"
#include "base/paths.h"
#include "provider/notes_provider.h"
#include "provider/pending_saves.h"

using namespace penwick;
namespace fs = std::filesystem;

// Times the saves of an open store while a second process imports a CSV file into the same data
// home. The benchmark writes the CSV, opens the store in this process, starts the command-line
// program on the file, then alternates one timed save with a quarter second of sampling the log's
// size until the child exits. Both processes meet only through the data directory, so
// XDG_DATA_HOME must be set before the store opens.
extern char** environ;

namespace {

// The program is looked up one directory above the bench's own: build/bench/x gives
// build/penwick-cli.
fs::path cliPath() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "penwick-cli"; }

// Rows of about 600 characters, every uuid new.
void writeCsv(const fs::path& path, int rows) {
  std::ofstream out(path, std::ios::binary);
  out << "uuid,date,text,modifiedDate\n";
  const std::string text(600, 'x');
  for (int i = 0; i < rows; ++i)
    out << randomString() << ",2024-01-02T03:04:05Z,\"entry " << i << ' ' << text << "\",2024-01-02T03:04:05Z\n";
}

pid_t startImport(const fs::path& csv, const fs::path& dataHome) {
  // The child gets these two variables and inherits nothing else. The strings own the bytes that
  // envp and argv point to, so they must outlive the spawn call.
  std::string env0 = "XDG_DATA_HOME=" + dataHome.string(), env1 = "TZ=UTC";
  char* envp[] = {env0.data(), env1.data(), nullptr};
  std::string program = cliPath().string(), command = "import", file = csv.string();
  char* argv[] = {program.data(), command.data(), file.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

void BM_SavesDuringImport(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  char tmpl[] = "/tmp/penwick-save-bench-XXXXXX";
  const fs::path work = mkdtemp(tmpl);
  const fs::path csv = work / "rows.csv";
  writeCsv(csv, rows);
  setenv("XDG_DATA_HOME", (work / "data").c_str(), 1);

  std::vector<double> landed;
  double importSeconds = 0;
  std::uintmax_t largestLog = 0;
  for (auto _ : state) {
    NotesProvider store(NotesProvider::immediate());
    Note note = store.addNote();
    // Declared after the store it refers to, so it is destroyed first.
    PendingSaves saves([&](const Note& n) { store.updateNote(n); });
    const fs::path wal = dataDir() / "default.sqlite-wal";

    QElapsedTimer import;
    import.start();
    pid_t pid = startImport(csv, work / "data");
    int status = 0;
    int saveCount = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      // A save every quarter of a second, as a user typing with pauses.
      note.text = "typed during the import " + std::to_string(++saveCount);
      QElapsedTimer save;
      save.start();
      saves.save(note);
      // Events must be processed here for a retry to run; the 1 ms sleep keeps the wait from
      // spinning but coarsens the measured time by about that much.
      while (saves.isPending()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        ::usleep(1000);
      }
      landed.push_back(save.nsecsElapsed() / 1e6);
      // Up to 25 rounds of 10 ms make the 250 ms pause. If this waitpid collects the child, the
      // outer one returns -1, which also ends the loop, and status keeps the exit code read here.
      for (int i = 0; i < 250 && waitpid(pid, &status, WNOHANG) == 0; i += 10) {
        std::error_code ec;
        auto size = fs::file_size(wal, ec);
        if (!ec) largestLog = std::max(largestLog, size);
        ::usleep(10000);
      }
    }
    importSeconds = import.nsecsElapsed() / 1e9;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("penwick-cli import failed");
    if (store.find(note.uuid)->text != note.text) state.SkipWithError("the last save is not stored");
  }
  std::sort(landed.begin(), landed.end());
  state.counters["saves"] = static_cast<double>(landed.size());
  // With an even count this takes the upper middle value: index 2 of 4.
  state.counters["save_ms_median"] = landed.empty() ? 0 : landed[landed.size() / 2];
  state.counters["save_ms_max"] = landed.empty() ? 0 : landed.back();
  state.counters["import_s"] = importSeconds;
  state.counters["log_MB_max"] = static_cast<double>(largestLog) / (1 << 20);
  // Read before the directory is removed below.
  state.counters["data_MB"] = static_cast<double>(fs::file_size(csv)) / (1 << 20);
  fs::remove_all(work);
}
// One iteration only: a second would import the same uuids again.
BENCHMARK(BM_SavesDuringImport)->Arg(100000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
