// Kills a process that is writing to the store with SIGKILL at random moments and
// checks, after every kill, that the database is intact and holds every write
// whose commit had completed.
//
//   kill_test saves KILLS     a burst of new notes and text saves
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>

#include "provider/notes_provider.h"
#include "utils/helpers.h"

using namespace penwick;
namespace fs = std::filesystem;

namespace {

// Child: reports "uuid counter" on `out` after each commit returns.
[[noreturn]] void saveBurst(int out, unsigned seed) {
  NotesProvider store(NotesProvider::immediate());
  if (!store.isOpen()) _exit(3);
  std::mt19937 rng(seed);
  std::vector<Note> notes;
  for (long counter = 1;; ++counter) {
    if (notes.empty() || rng() % 8 == 0) notes.push_back(*store.addNote());
    Note& n = notes[rng() % notes.size()];
    n.text = n.uuid + ":" + std::to_string(counter) + std::string(rng() % 2000, 'x');
    store.updateNote(n);
    std::string line = n.uuid + " " + std::to_string(counter) + "\n";
    if (write(out, line.data(), line.size()) < 0) _exit(4);
  }
}

long counterOf(const std::string& text) {
  auto colon = text.find(':');
  return colon == std::string::npos ? -1 : std::atol(text.c_str() + colon + 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || std::string(argv[1]) != "saves") {
    std::fprintf(stderr, "usage: kill_test saves KILLS\n");
    return 2;
  }
  int kills = std::atoi(argv[2]);
  char tmpl[] = "/tmp/penwick-kill-XXXXXX";
  fs::path root = mkdtemp(tmpl);
  setenv("XDG_DATA_HOME", root.c_str(), 1);
  std::mt19937 rng(12345);
  // uuid -> counter of the last save the child reported as committed
  std::map<std::string, long> committed;
  int failedKills = 0;

  for (int k = 0; k < kills; ++k) {
    int fds[2];
    if (pipe(fds) != 0) return 2;
    pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      saveBurst(fds[1], rng());
    }
    close(fds[1]);
    std::this_thread::sleep_for(std::chrono::microseconds(2000 + rng() % 60000));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    std::string reported;
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) reported.append(buf, n);
    close(fds[0]);
    for (size_t pos = 0, end; (end = reported.find('\n', pos)) != std::string::npos; pos = end + 1) {
      auto line = reported.substr(pos, end - pos);
      auto sp = line.find(' ');
      committed[line.substr(0, sp)] = std::atol(line.c_str() + sp + 1);
    }

    int failures = 0;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2((dataDir() / "default.sqlite").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      std::printf("kill %d: cannot open the database\n", k + 1);
      return 1;
    }
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr);
    std::string integrity = sqlite3_step(s) == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(s, 0)) : "?";
    sqlite3_finalize(s);
    if (integrity != "ok") {
      std::printf("kill %d: integrity_check says %s\n", k + 1, integrity.c_str());
      ++failures;
    }
    sqlite3_prepare_v2(db, "SELECT text FROM Note WHERE uuid = ?", -1, &s, nullptr);
    for (const auto& [uuid, counter] : committed) {
      sqlite3_bind_text(s, 1, uuid.c_str(), -1, SQLITE_TRANSIENT);
      long stored = sqlite3_step(s) == SQLITE_ROW
                        ? counterOf(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)))
                        : -1;
      sqlite3_reset(s);
      // The child may have committed one more save that it had no time to report.
      if (stored < counter) {
        std::printf("kill %d: note %s lost save %ld (stored %ld)\n", k + 1, uuid.c_str(), counter, stored);
        ++failures;
      } else {
        committed[uuid] = stored;
      }
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    failedKills += failures > 0;
  }
  fs::remove_all(root);
  std::printf("%zu notes checked after each of %d kills\n", committed.size(), kills);
  std::printf("%d passed, %d failed\n", kills - failedKills, failedKills);
  return failedKills ? 1 : 0;
}
