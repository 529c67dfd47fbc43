// SPDX-License-Identifier: GPL-3.0-or-later
// Kills a process that is writing to the store with SIGKILL at random moments and
// checks, after every kill, that the database opens, is intact and holds every
// write whose commit had completed.
//
//   kill_test saves KILLS     a burst of new notes and text saves
//   kill_test import KILLS    an import of a 5,000-row CSV file through the
//                             importer and the store, as penwick-cli runs it
//   kill_test locked-saves KILLS, kill_test locked-import KILLS
//                             the same on a journal with a passphrase, each
//                             child unlocking it first
//   kill_test lock KILLS      a passphrase set on a 3,000-note journal
//   kill_test remove KILLS    a passphrase removed from one
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/file_reading.h"
#include "base/paths.h"
#include "journal_files/csv_importer.h"
#include "provider/journal_passphrase.h"
#include "provider/notes_provider.h"
#include "test_support.h"

using namespace penwick;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Lines the child wrote to its pipe, each after a commit had returned.
std::vector<std::string> reportedLines(const std::string& reported) {
  std::vector<std::string> lines;
  for (size_t pos = 0, end; (end = reported.find('\n', pos)) != std::string::npos; pos = end + 1)
    lines.push_back(reported.substr(pos, end - pos));
  return lines;
}

void report(int out, const std::string& line) {
  std::string l = line + "\n";
  if (write(out, l.data(), l.size()) < 0) _exit(4);
}

// A journal's passphrase in these tests, with Argon2id at its cheapest: the
// kills are about the files, not the key's cost.
const KdfParams kCheap{1, 8192};
SecretBytes passphrase() { return SecretBytes::copyOf("kill test passphrase"); }

// Makes the key known when the journal (as a kill left it) has a passphrase.
void unlockIfLocked() {
  const fs::path journal = dataDir() / "default.sqlite";
  if (journalLock(journal) == JournalLock::Locked) unlockJournal(journal, passphrase());
}

class Workload {
 public:
  virtual ~Workload() = default;
  // Runs in the child until killed (or done); reports each completed commit on `out`.
  [[noreturn]] virtual void child(int out, unsigned seed, int round) = 0;
  // Takes what the killed child reported; returns the number of faults found in `db`.
  virtual int check(sqlite3* db, int round, const std::vector<std::string>& reported) = 0;
  virtual std::string summary() const = 0;
  // How long after the child starts to kill it.
  virtual std::chrono::microseconds killAfter(std::mt19937& rng) = 0;
  // Sets the journal up for the next child.
  virtual void beforeRound() {}
};

// A burst of new notes and text saves; the note's text carries the save's counter.
class Saves : public Workload {
 public:
  [[noreturn]] void child(int out, unsigned seed, int) override {
    unlockIfLocked();
    NotesProvider store(NotesProvider::immediate());
    if (!store.isOpen()) _exit(3);
    std::mt19937 rng(seed);
    std::vector<Note> notes;
    for (long counter = 1;; ++counter) {
      if (notes.empty() || rng() % 8 == 0) notes.push_back(store.addNote());
      Note& n = notes[rng() % notes.size()];
      n.text = n.uuid + ":" + std::to_string(counter) + std::string(rng() % 2000, 'x');
      store.updateNote(n);
      report(out, n.uuid + " " + std::to_string(counter));
    }
  }

  int check(sqlite3* db, int round, const std::vector<std::string>& reported) override {
    for (const auto& line : reported) {
      auto sp = line.find(' ');
      _committed[line.substr(0, sp)] = std::atol(line.c_str() + sp + 1);
    }
    int failures = 0;
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT text FROM Note WHERE uuid = ?", -1, &s, nullptr);
    for (auto& [uuid, counter] : _committed) {
      sqlite3_bind_text(s, 1, uuid.c_str(), -1, SQLITE_TRANSIENT);
      long stored = sqlite3_step(s) == SQLITE_ROW ? counterOf(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)))
                                                  : -1;
      sqlite3_reset(s);
      // The child may have committed one more save that it had no time to report.
      if (stored < counter) {
        std::printf("kill %d: note %s lost save %ld (stored %ld)\n", round, uuid.c_str(), counter, stored);
        ++failures;
      } else {
        counter = stored;
      }
    }
    sqlite3_finalize(s);
    return failures;
  }

  std::string summary() const override { return std::to_string(_committed.size()) + " notes checked"; }
  std::chrono::microseconds killAfter(std::mt19937& rng) override {
    return std::chrono::microseconds(2000 + rng() % 60000);
  }

 private:
  static long counterOf(const std::string& text) {
    auto colon = text.find(':');
    return colon == std::string::npos ? -1 : std::atol(text.c_str() + colon + 1);
  }
  // uuid -> counter of the last save the child reported as committed
  std::map<std::string, long> _committed;
};

// An import of a 5,000-row file. Two versions of the file hold the same uuids
// with different dates and texts, and the children alternate between them, so
// every row's stored values tell which import wrote it.
class Import : public Workload {
 public:
  static constexpr int kRows = 5000;

  explicit Import(const fs::path& folder) {
    std::mt19937 rng(777);
    for (int i = 0; i < kRows; ++i) _uuids.push_back(uuidFrom(rng));
    for (int version = 0; version < 2; ++version) {
      _files[version] = folder / ("import-" + std::to_string(version) + ".csv");
      std::ofstream out(_files[version], std::ios::binary);
      out << "uuid,date,text,modifiedDate\n";
      for (int i = 0; i < kRows; ++i) {
        Row r = expected(i, version);
        out << '"' << r.uuid << "\",\"" << iso(r.createdAt) << "\",\"" << quoted(r.text) << "\",\"" << iso(r.updatedAt)
            << "\"\n";
      }
    }
    _known.assign(kRows, -1);
  }

  [[noreturn]] void child(int out, unsigned, int round) override {
    unlockIfLocked();
    NotesProvider store(NotesProvider::immediate());
    if (!store.isOpen()) _exit(3);
    // As penwick-cli import does: a moment's lock held by another connection is waited for, not an error.
    store.setLockPolicy(SqliteDb::LockPolicy::kWaitAndYield);
    // As penwick-cli import does: a transaction per batch of rows.
    CSVImporter importer(nullptr);
    importer.storeInBatches([&store](const std::vector<Note>& notes) { store.importNotes(notes); },
                            [journal = store.databasePath()] { return !windowShares(journal); });
    JournalSourcePtr rows = importer.readCsvSync(_files[version(round)].string());
    importer.importRows(*rows, [&](double) { report(out, std::to_string(importer.importedRows())); });
    _exit(0);
  }

  int check(sqlite3* db, int round, const std::vector<std::string>& reported) override {
    const int version = this->version(round);
    // Rows 0 .. done-1 were committed, in order, by the batches reported.
    const int done = reported.empty() ? 0 : std::stoi(reported.back());
    std::map<std::string, Row> stored = readAll(db);
    std::vector<int> found(kRows);
    std::size_t present = 0;
    for (int i = 0; i < kRows; ++i) {
      auto it = stored.find(_uuids[i]);
      found[i] = it == stored.end() ? -1 : versionOf(it->second, i);
      present += found[i] != -1;
    }
    // The batch after the last reported one may have been committed unreported,
    // whole: the rows this import wrote are a prefix of the file, at most one
    // batch longer than reported.
    int end = done;
    while (end < kRows && end < done + static_cast<int>(CSVImporter::kAloneBatchRows) && found[end] == version) ++end;
    int failures = 0;
    for (int i = 0; i < kRows; ++i) {
      const int want = i < end ? version : _known[i];
      if (found[i] != want) {
        std::printf("kill %d: row %d holds %s, expected %s\n", round, i, describe(found[i]).c_str(),
                    describe(want).c_str());
        ++failures;
      }
      if (i < end && found[i] >= 0) _known[i] = found[i];
    }
    if (present != stored.size()) {
      std::printf("kill %d: %zu notes that no import wrote\n", round, stored.size() - present);
      ++failures;
    }
    _checked += done;
    return failures;
  }

  std::string summary() const override {
    return std::to_string(kRows) + " rows checked after each kill, " + std::to_string(_checked) +
           " reported commits in all";
  }

  // Anywhere from start-up to the end of a whole import.
  std::chrono::microseconds killAfter(std::mt19937& rng) override {
    auto whole = std::max<long>(_fullImport.count(), 1000);
    return std::chrono::microseconds(rng() % (whole + whole / 10));
  }
  void setFullImport(std::chrono::microseconds d) { _fullImport = d; }

 private:
  struct Row {
    std::string uuid;
    std::int64_t createdAt = 0, updatedAt = 0;
    std::string text;
    bool othersEmpty = true;  // title, labels, scores and prediction time all absent
  };

  static int version(int round) { return round % 2; }

  static std::string uuidFrom(std::mt19937& rng) {
    static const char* hex = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < 32; ++i) {
      if (i == 8 || i == 12 || i == 16 || i == 20) s += '-';
      s += i == 12 ? '4' : hex[rng() % 16];
    }
    return s;
  }

  Row expected(int i, int version) const {
    // Whole microseconds after 2001, written with a zone so the instant is exact.
    const std::int64_t created = 978307200000000LL + std::int64_t{i} * 7919000003LL + version * 1000001;
    std::string text = "import " + std::to_string(version) + " row " + std::to_string(i) +
                       (version ? ": a \"quoted\" line,\nthen a second; café 日記 😀" : ": plain words, and a comma");
    text += std::string(static_cast<std::size_t>(i % 700), version ? 'y' : 'x');
    return {_uuids[static_cast<std::size_t>(i)], created, created + 86400000000LL, text};
  }

  static std::string iso(std::int64_t micros) {
    using namespace std::chrono;
    sys_time<microseconds> t{microseconds{micros}};
    auto day = floor<days>(t);
    year_month_day ymd{day};
    hh_mm_ss<microseconds> time{t - day};
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02lld.%06lldZ", int(ymd.year()), unsigned(ymd.month()),
                  unsigned(ymd.day()), int(time.hours().count()), int(time.minutes().count()),
                  static_cast<long long>(time.seconds().count()), static_cast<long long>(time.subseconds().count()));
    return buf;
  }

  static std::string quoted(const std::string& s) {
    std::string out;
    for (char c : s) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out;
  }

  static std::map<std::string, Row> readAll(sqlite3* db) {
    std::map<std::string, Row> rows;
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT uuid, createdAt, updatedAt, text, title, sentimentLabel, sentimentScore, emotionLabel,"
                       " emotionScore, actualSentimentLabel, actualEmotionLabel, predictionUpdatedAt FROM Note",
                       -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW) {
      Row r;
      r.uuid = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
      r.createdAt = sqlite3_column_int64(s, 1);
      r.updatedAt = sqlite3_column_int64(s, 2);
      r.text.assign(reinterpret_cast<const char*>(sqlite3_column_text(s, 3)), sqlite3_column_bytes(s, 3));
      for (int c = 4; c < 12; ++c) r.othersEmpty = r.othersEmpty && sqlite3_column_type(s, c) == SQLITE_NULL;
      rows.emplace(r.uuid, std::move(r));
    }
    sqlite3_finalize(s);
    return rows;
  }

  // Which file's values the stored row holds exactly: 0, 1, or -2 for neither.
  int versionOf(const Row& r, int i) const {
    for (int version = 0; version < 2; ++version) {
      Row e = expected(i, version);
      if (r.createdAt == e.createdAt && r.updatedAt == e.updatedAt && r.text == e.text && r.othersEmpty) return version;
    }
    return -2;
  }

  static std::string describe(int found) {
    return found == -1 ? "nothing" : found == -2 ? "values of no import" : "import " + std::to_string(found);
  }

  std::vector<std::string> _uuids;
  fs::path _files[2];
  std::vector<int> _known;  // per row: which import's values are stored, -1 none
  std::chrono::microseconds _fullImport{0};
  long _checked = 0;
};

// A passphrase set on (or removed from) a journal of 3,000 notes. Every kill
// must leave the old journal or the new one, whole, with every note.
class Rekey : public Workload {
 public:
  static constexpr int kNotes = 3000;

  explicit Rekey(bool lock) : _lock(lock) {
    {
      NotesProvider store(NotesProvider::immediate());
      for (int i = 0; i < kNotes; ++i) {
        Note n;
        n.uuid = "note-" + std::to_string(i);
        n.createdAt = n.updatedAt = DateTime(std::chrono::microseconds(1'600'000'000'000'000LL + i * 1000LL));
        n.text = textOf(i);
        store.restoreNote(n);
      }
    }
    if (!_lock) setPassphrase(journal(), passphrase(), kCheap);
    forgetJournalKeys();
    _start = readFile(journal());
  }

  [[noreturn]] void child(int out, unsigned, int) override {
    if (_lock) {
      setPassphrase(journal(), passphrase(), kCheap);
    } else {
      removePassphrase(journal(), passphrase());
    }
    report(out, "done");
    _exit(0);
  }

  int check(sqlite3*, int round, const std::vector<std::string>& reported) override {
    int failures = 0;
    const bool locked = journalLock(journal()) != JournalLock::Plain;
    if (!reported.empty() && locked != _lock) {
      std::printf("kill %d: the %s had ended, but the journal is %s\n", round, _lock ? "lock" : "removal",
                  locked ? "locked" : "plain");
      ++failures;
    }
    ++(locked == _lock ? _changed : _unchanged);
    {
      // The store opens it, and clears what a killed lock left beside it.
      NotesProvider store(NotesProvider::immediate());
      if (!store.isOpen()) {
        std::printf("kill %d: the store cannot open the journal: %s\n", round, store.openError().value_or("").c_str());
        return failures + 1;
      }
      int wrong = 0;
      for (int i = 0; i < kNotes; ++i) {
        std::optional<Note> n = store.find("note-" + std::to_string(i));
        wrong += !n || n->text != textOf(i);
      }
      if (wrong || store.rows().size() != kNotes) {
        std::printf("kill %d: %d notes lost or changed, %zu stored\n", round, wrong, store.rows().size());
        ++failures;
      }
    }
    if (fs::exists(rekeyPath(journal()))) {
      std::printf("kill %d: the new journal of a killed %s is left behind\n", round, _lock ? "lock" : "removal");
      ++failures;
    }
    return failures;
  }

  // Every round starts from the same journal.
  void beforeRound() override {
    forgetJournalKeys();
    for (const char* suffix : {"-wal", "-shm"}) fs::remove(journal().string() + suffix);
    std::ofstream(journal(), std::ios::binary | std::ios::trunc) << _start;
  }

  std::string summary() const override {
    return std::to_string(kNotes) + " notes checked after each kill; " + std::to_string(_changed) + " kills after the " +
           (_lock ? "lock" : "removal") + ", " + std::to_string(_unchanged) + " before";
  }

  std::chrono::microseconds killAfter(std::mt19937& rng) override {
    auto whole = std::max<long>(_whole.count(), 1000);
    return std::chrono::microseconds(rng() % (whole + whole / 10));
  }
  void setWhole(std::chrono::microseconds d) { _whole = d; }

 private:
  static fs::path journal() { return dataDir() / "default.sqlite"; }
  static std::string textOf(int i) { return "note " + std::to_string(i) + " " + std::string(300 + i % 200, 'w'); }

  bool _lock;
  std::string _start;
  std::chrono::microseconds _whole{0};
  int _changed = 0, _unchanged = 0;
};

struct Child {
  pid_t pid;
  int pipe;
  std::optional<int> status;  // once it has ended
};

Child start(Workload& w, unsigned seed, int round) {
  int fds[2];
  if (pipe(fds) != 0) std::exit(2);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    w.child(fds[1], seed, round);
  }
  close(fds[1]);
  return {pid, fds[0], std::nullopt};
}

// Lets the child run for `time`, or less if it ends by itself before.
void runFor(Child& c, std::chrono::microseconds time) {
  const auto end = Clock::now() + time;
  for (int status = 0; Clock::now() < end; std::this_thread::sleep_for(std::chrono::microseconds(500))) {
    if (waitpid(c.pid, &status, WNOHANG) == c.pid) {
      c.status = status;
      return;
    }
  }
}

std::vector<std::string> finish(Child c, bool kill) {
  kill = kill && !c.status;  // a child that has ended needs no killing
  if (kill) ::kill(c.pid, SIGKILL);
  int status = c.status.value_or(0);
  if (!c.status) waitpid(c.pid, &status, 0);
  std::string reported;
  char buf[4096];
  for (ssize_t n; (n = read(c.pipe, buf, sizeof buf)) > 0;) reported.append(buf, static_cast<size_t>(n));
  close(c.pipe);
  if (!kill && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
    std::printf("the child failed before it was killed (status %d)\n", status);
    std::exit(1);
  }
  return reportedLines(reported);
}

// Opens the database as the program would find it and runs the checks.
int checkDatabase(Workload& w, int round, const std::vector<std::string>& reported) {
  unlockIfLocked();
  sqlite3* db = nullptr;
  if (sqlite3_open_v2((dataDir() / "default.sqlite").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    std::printf("kill %d: cannot open the database\n", round);
    sqlite3_close(db);
    return 1;
  }
  int failures = 0;
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr);
  std::string integrity =
      sqlite3_step(s) == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(s, 0)) : "?";
  sqlite3_finalize(s);
  if (integrity != "ok") {
    std::printf("kill %d: integrity_check says %s\n", round, integrity.c_str());
    ++failures;
  }
  failures += w.check(db, round, reported);
  sqlite3_close(db);
  return failures;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc >= 3 ? argv[1] : "";
  const std::vector<std::string> modes = {"saves", "import", "locked-saves", "locked-import", "lock", "remove"};
  if (std::find(modes.begin(), modes.end(), mode) == modes.end()) {
    std::fprintf(stderr, "usage: kill_test saves|import|locked-saves|locked-import|lock|remove KILLS\n");
    return 2;
  }
  const int kills = std::atoi(argv[2]);
  penwick::testing::TempDataHome home;
  const fs::path& root = home.path();
  std::mt19937 rng(12345);
  if (mode.rfind("locked-", 0) == 0) {
    { NotesProvider store(NotesProvider::immediate()); }
    setPassphrase(dataDir() / "default.sqlite", passphrase(), kCheap);
    forgetJournalKeys();
  }

  std::unique_ptr<Workload> workload;
  if (mode == "saves" || mode == "locked-saves") {
    workload = std::make_unique<Saves>();
  } else if (mode == "lock" || mode == "remove") {
    auto rekey = std::make_unique<Rekey>(mode == "lock");
    // One whole run first: how long it takes, and a check that it ends well.
    auto begun = Clock::now();
    rekey->beforeRound();
    auto reported = finish(start(*rekey, rng(), 0), false);
    rekey->setWhole(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - begun));
    if (checkDatabase(*rekey, 0, reported) != 0) {
      std::printf("a whole %s did not end well\n", mode.c_str());
      return 1;
    }
    workload = std::move(rekey);
  } else {
    auto import = std::make_unique<Import>(root);
    // One whole import first: how long a run takes, and a check that it stores every row.
    auto begun = Clock::now();
    auto reported = finish(start(*import, rng(), 0), false);
    import->setFullImport(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - begun));
    if (reported.empty() || reported.back() != std::to_string(Import::kRows) || checkDatabase(*import, 0, reported) != 0) {
      std::printf("a whole import did not store every row\n");
      return 1;
    }
    workload = std::move(import);
  }

  int failedKills = 0;
  for (int k = 1; k <= kills; ++k) {
    workload->beforeRound();
    Child c = start(*workload, rng(), k);
    runFor(c, workload->killAfter(rng));
    auto reported = finish(c, true);
    failedKills += checkDatabase(*workload, k, reported) > 0;
  }
  std::printf("%s\n", workload->summary().c_str());
  std::printf("%d passed, %d failed\n", kills - failedKills, failedKills);
  return failedKills ? 1 : 0;
}
