// SPDX-License-Identifier: GPL-3.0-or-later
// The store started in a hostile environment: a data folder it may not write, a
// database another process holds locked, a damaged database file, and no
// XDG_DATA_HOME or HOME. Each time the store stays closed with a message that
// names the file and the reason, and the user's file is left exactly as it was.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/file_reading.h"
#include "base/paths.h"
#include "provider/notes_provider.h"
#include "test_support.h"

using namespace penwick;
namespace fs = std::filesystem;

namespace {

// What a store made in a child process saw.
struct Opened {
  bool open = false;
  std::string error;
};

// Opens the store in a child process, as an unprivileged user when the tests
// run as root (root passes every permission check), and reports back.
Opened openInChild(bool dropPrivileges) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe");
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    if (dropPrivileges && geteuid() == 0 && (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0))
      _exit(3);
    NotesProvider store(NotesProvider::immediate());
    std::string report = (store.isOpen() ? "1" : "0") + store.openError().value_or("");
    if (write(fds[1], report.data(), report.size()) < 0) _exit(4);
    _exit(0);
  }
  close(fds[1]);
  std::string report;
  char buf[512];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) report.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || report.empty())
    throw std::runtime_error("the child store did not report");
  return {report[0] == '1', report.substr(1)};
}

// The files a store leaves in its folder, with their bytes.
std::map<std::string, std::string> folderContents(const fs::path& dir) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec))
    out[e.path().filename().string()] = e.is_regular_file() ? readFile(e.path()) : "<folder>";
  return out;
}

class BadEnvironment : public ::testing::Test {
 public:
  void SetUp() override {
    for (const char* name : {"XDG_DATA_HOME", "HOME"})
      if (const char* v = std::getenv(name)) saved[name] = v;
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    // The unprivileged child must be able to reach everything below root.
    chmod(root.c_str(), 0755);
  }
  void TearDown() override {
    for (const char* name : {"XDG_DATA_HOME", "HOME"}) {
      if (saved.count(name))
        setenv(name, saved[name].c_str(), 1);
      else
        unsetenv(name);
    }
  }

  // A database in the data folder holding one note, made by the store itself.
  std::string makeJournal() {
    NotesProvider store(NotesProvider::immediate());
    Note n = store.addNote();
    n.text = "the user's only copy";
    store.updateNote(n);
    return n.uuid;
  }

  // Hands the tree below root to the unprivileged user, then sets modes.
  void giveAway() {
    if (geteuid() != 0) return;
    for (const auto& e : fs::recursive_directory_iterator(root)) chown(e.path().c_str(), 65534, 65534);
    chown(root.c_str(), 65534, 65534);
  }

  fs::path dir() const { return dataDir(); }
  fs::path db() const { return dataDir() / "default.sqlite"; }

  penwick::testing::TempDir tmp;
  const fs::path root = tmp.path();
  std::map<std::string, std::string> saved;
};

}  // namespace

TEST_F(BadEnvironment, ReadOnlyPlacesLeaveTheStoreClosedAndTheFilesUntouched) {
  struct Case {
    const char* name;
    bool withJournal;
    std::function<void(BadEnvironment&)> restrict;
    const char* reason;  // in the message
  } cases[] = {
      {"data home read-only, no data folder yet", false,
       [](BadEnvironment& t) { fs::create_directories(t.root / "data"), chmod((t.root / "data").c_str(), 0555); },
       "Permission denied"},
      {"data folder read-only, no database yet", false,
       [](BadEnvironment& t) { fs::create_directories(t.dir()), chmod(t.dir().c_str(), 0555); }, "Permission denied"},
      {"data folder read-only around an existing database", true,
       [](BadEnvironment& t) { chmod(t.dir().c_str(), 0555); }, "default.sqlite"},
      {"database file read-only", true, [](BadEnvironment& t) { chmod(t.db().c_str(), 0400); }, "Permission denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root / "data");
    if (c.withJournal) makeJournal();
    giveAway();
    c.restrict(*this);
    auto before = folderContents(dir());

    Opened o = openInChild(true);
    EXPECT_FALSE(o.open);
    EXPECT_NE(o.error.find(dir().string()), std::string::npos) << o.error;
    EXPECT_NE(o.error.find(c.reason), std::string::npos) << o.error;
    EXPECT_TRUE(folderContents(dir()) == before);
    for (const auto& e : fs::recursive_directory_iterator(root)) fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add);
  }
}

TEST_F(BadEnvironment, DatabaseLockedByAnotherProcess) {
  std::string uuid = makeJournal();
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  pid_t holder = fork();
  if (holder == 0) {
    // Another program holding the database: an exclusive lock kept until told.
    sqlite3* h = nullptr;
    sqlite3_open(db().c_str(), &h);
    int rc = sqlite3_exec(h, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
    char c = rc == SQLITE_OK ? 'y' : 'n';
    if (write(ready[1], &c, 1) < 0 || read(release[0], &c, 1) < 0) _exit(1);
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  auto before = readFile(db());

  Opened o = openInChild(false);
  EXPECT_FALSE(o.open);
  EXPECT_NE(o.error.find("database is locked"), std::string::npos) << o.error;
  EXPECT_NE(o.error.find(db().string()), std::string::npos) << o.error;
  EXPECT_TRUE(readFile(db()) == before);

  ASSERT_EQ(write(release[1], "x", 1), 1);
  waitpid(holder, nullptr, 0);
  // Once the other program lets go, the journal opens with the note in it.
  NotesProvider store(NotesProvider::immediate());
  ASSERT_TRUE(store.isOpen());
  ASSERT_TRUE(store.find(uuid));
  EXPECT_EQ(store.find(uuid)->text, "the user's only copy");
}

TEST_F(BadEnvironment, DamagedDatabaseIsNeverRewritten) {
  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
    const char* reason;
  } cases[] = {
      {"cut to half its size", [](std::string& b) { b.resize(b.size() / 2); }, "malformed"},
      {"pages overwritten", [](std::string& b) { for (size_t i = 100; i < b.size(); i += 7) b[i] = static_cast<char>(i * 31); },
       "malformed"},
      {"header overwritten", [](std::string& b) { b.replace(0, 16, "not a database!!"); }, "not a database"},
      {"unknown schema version", [](std::string& b) { b[63] = 7; }, "unknown schema version 7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root / "data");
    makeJournal();
    // The store has closed, so its log is folded back: the file alone holds the journal.
    ASSERT_FALSE(fs::exists(db().string() + "-wal"));
    std::string bytes = readFile(db());
    c.damage(bytes);
    {
      FILE* f = fopen(db().c_str(), "wb");
      fwrite(bytes.data(), 1, bytes.size(), f);
      fclose(f);
    }

    Opened o = openInChild(false);
    EXPECT_FALSE(o.open);
    EXPECT_NE(o.error.find(db().string()), std::string::npos) << o.error;
    EXPECT_NE(o.error.find(c.reason), std::string::npos) << o.error;
    EXPECT_TRUE(readFile(db()) == bytes);  // not EXPECT_EQ: no page dumps in the log
  }
}

TEST_F(BadEnvironment, WithoutXdgDataHomeTheJournalLivesUnderHome) {
  unsetenv("XDG_DATA_HOME");
  setenv("HOME", (root / "home").c_str(), 1);
  Opened o = openInChild(false);
  EXPECT_TRUE(o.open) << o.error;
  EXPECT_TRUE(fs::is_regular_file(root / "home/.local/share/penwick/Penwick.dev/default.sqlite"));

  unsetenv("HOME");
  fs::path cwd = fs::current_path();
  fs::create_directories(root / "cwd");
  fs::current_path(root / "cwd");
  o = openInChild(false);
  fs::current_path(cwd);
  EXPECT_FALSE(o.open);
  EXPECT_NE(o.error.find("neither XDG_DATA_HOME nor HOME is set"), std::string::npos) << o.error;
  EXPECT_TRUE(fs::is_empty(root / "cwd"));
}
