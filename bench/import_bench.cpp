// SPDX-License-Identifier: GPL-3.0-or-later
// Import figures: `penwick-cli import` end to end (its own process, so the
// figures include start-up, reading, checking, parsing and one transaction per
// row) into a journal that already holds 10,000 notes, with its peak memory:
// 10,000 and 100,000 entries of about 600 characters, and a million short ones,
// where a per-row cost in memory would show most; and the reader alone on
// 100,000 rows.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

#include "base/clock_and_ids.h"
#include "base/file_reading.h"
#include "base/iso_date.h"
#include "journal_files/csv_rows.h"

using namespace penwick;
namespace fs = std::filesystem;

extern char** environ;

namespace {

constexpr int kStoredNotes = 10000;

// Files and journals of this run; removed when the program ends.
struct WorkDir {
  fs::path path;
  WorkDir() {
    char tmpl[] = "/tmp/penwick-import-bench-XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~WorkDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

fs::path workDir() {
  static WorkDir dir;
  return dir.path;
}

fs::path cliPath() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "penwick-cli"; }

// A journal export: entries of about `textChars` characters with quotes,
// commas, line breaks and text beyond Latin; every uuid is new.
std::string makeCsv(int rows, unsigned seed, std::size_t textChars = 600) {
  std::mt19937 rng(seed);
  const char* words[] = {"today",  "I",     "walked", "by",      "the",   "river,", "and",    "thought",
                         "about",  "\"the", "week\"", "café",    "naïve", "日記",   "Привет", "😀",
                         "people", "love",  "what",   "comes",   "next.", "rain",   "coffee", "tired"};
  std::string out = "uuid,date,text,modifiedDate,starred\n";
  out.reserve(static_cast<std::size_t>(rows) * (textChars + 100));
  for (int i = 0; i < rows; ++i) {
    std::string text;
    while (text.size() < textChars) {
      text += words[rng() % std::size(words)];
      text += rng() % 40 == 0 ? "\n" : " ";
    }
    std::string quoted;
    for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    char date[64];
    auto pick = [&](unsigned n) { return static_cast<unsigned>(rng() % n); };
    std::snprintf(date, sizeof date, "%04u-%02u-%02uT%02u:%02u:%02uZ", 2010 + pick(14), 1 + pick(12), 1 + pick(28),
                  pick(24), pick(60), pick(60));
    out += randomString() + "," + date + ",\"" + quoted + "\"," + date + "," + (rng() % 2 ? "true" : "false") + "\n";
  }
  return out;
}

fs::path csvFile(int rows, unsigned seed, std::size_t textChars = 600) {
  fs::path path = workDir() / ("rows-" + std::to_string(rows) + "-" + std::to_string(seed) + "-" +
                               std::to_string(textChars) + ".csv");
  if (!fs::exists(path)) std::ofstream(path, std::ios::binary) << makeCsv(rows, seed, textChars);
  return path;
}

struct Run {
  double seconds;
  long peakKiB;
};

// Runs penwick-cli with the journal under `dataHome`.
Run runCli(const std::vector<std::string>& args, const fs::path& dataHome) {
  std::vector<std::string> env{"XDG_DATA_HOME=" + dataHome.string(), "HOME=" + workDir().string(), "TZ=UTC"};
  std::vector<char*> envp, argv;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = cliPath().string();
  argv.push_back(program.data());
  std::vector<std::string> copies = args;
  for (auto& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
    throw std::runtime_error("cannot start " + program);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("penwick-cli import failed");
  return {seconds, usage.ru_maxrss};
}

// A data home whose journal holds kStoredNotes notes, made once.
const fs::path& storedJournal() {
  static fs::path home = [] {
    fs::path h = workDir() / "stored";
    runCli({"import", csvFile(kStoredNotes, 1).string()}, h);
    return h;
  }();
  return home;
}

// Arguments: rows, characters of text in each.
void BM_CliImport(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  fs::path file = csvFile(rows, 2, static_cast<std::size_t>(state.range(1)));
  fs::path header = workDir() / "header.csv";
  std::ofstream(header) << "uuid,date,text,modifiedDate\n";
  fs::path home = workDir() / "run";
  Run last{};
  long storeKiB = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(home);
    fs::copy(storedJournal(), home, fs::copy_options::recursive);
    state.ResumeTiming();
    last = runCli({"import", file.string()}, home);
    state.SetIterationTime(last.seconds);
    state.PauseTiming();
    // The same program holding the finished journal and importing nothing:
    // what the store itself needs.
    storeKiB = runCli({"import", header.string()}, home).peakKiB;
    state.ResumeTiming();
  }
  double fileMiB = static_cast<double>(fs::file_size(file)) / (1 << 20);
  state.counters["file_MiB"] = fileMiB;
  state.counters["peak_MiB"] = static_cast<double>(last.peakKiB) / 1024;
  state.counters["store_MiB"] = static_cast<double>(storeKiB) / 1024;
  state.counters["peak_over_store_per_file"] = (static_cast<double>(last.peakKiB - storeKiB) / 1024) / fileMiB;
  state.counters["rows_per_s"] = benchmark::Counter(rows, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CliImport)->Args({10000, 600})->Args({100000, 600})->UseManualTime()->Iterations(1)->Repetitions(5)->Unit(
    benchmark::kMillisecond);
// A minute or more a run: once.
BENCHMARK(BM_CliImport)->Args({1000000, 20})->UseManualTime()->Iterations(1)->Repetitions(1)->Unit(
    benchmark::kMillisecond);

// Both passes of an import's reading: the check, then every row as the store gets it.
void BM_ReadCsvRows(benchmark::State& state) {
  std::string data = readFile(csvFile(static_cast<int>(state.range(0)), 3));
  for (auto _ : state) {
    CsvRows rows{std::string(data)};
    std::size_t n = 0;
    rows.forEachRow([&](const Dict& row, std::size_t) { n += row.size(); });
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_ReadCsvRows)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ParseIsoDate(benchmark::State& state) {
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  const char* dates[] = {"2023-12-15T17:42:05Z", "2023-07-01 12:00", "20231215", "2023-12-15T17:42:05.123+01:00"};
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(parseIsoDate(dates[i++ % 4]));
}
BENCHMARK(BM_ParseIsoDate);

}  // namespace

BENCHMARK_MAIN();
