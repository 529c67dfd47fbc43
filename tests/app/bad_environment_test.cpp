// SPDX-License-Identifier: GPL-3.0-or-later
// The real program in a hostile environment: a read-only data folder, a
// database another process holds locked, a damaged database, no XDG_DATA_HOME
// and no HOME. Each time it says why the journal cannot be opened, still paints
// its window and runs on (the start-up probe quits it half a second after the
// first frame), and leaves the user's file exactly as it was.
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

std::string bytesOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Outcome {
  bool painted = false;
  int exitCode = -1;
  QString errors;
};

// Runs the program until its probe quits it. `env` entries with empty values are removed.
Outcome runProgram(const std::map<QString, QString>& env, bool unprivileged = false) {
  QProcess process;
  QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
  e.insert("QT_QPA_PLATFORM", "offscreen");
  e.insert("PENWICK_STARTUP_PROBE", "1");
  // The window's settings go to a folder of their own, never the user's.
  static QTemporaryDir config;
  e.insert("XDG_CONFIG_HOME", config.path());
  for (const auto& [k, v] : env) {
    if (v.isEmpty())
      e.remove(k);
    else
      e.insert(k, v);
  }
  process.setProcessEnvironment(e);
  if (unprivileged && geteuid() == 0) {
    // Root passes every permission check; run as nobody to meet the read-only folder.
    process.setChildProcessModifier([] {
      if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) _exit(99);
    });
  }
  process.start(QString(PENWICK_BINARY_DIR) + "/penwick", {});
  Outcome o;
  if (!process.waitForFinished(30000)) {
    process.kill();
    process.waitForFinished();
    return o;
  }
  o.painted = process.readAllStandardOutput().contains("first-frame");
  o.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  o.errors = QString::fromUtf8(process.readAllStandardError());
  return o;
}

// A journal with one note, made by the program's own store through penwick-cli.
fs::path makeJournal(const fs::path& home) {
  fs::path csv = home / "one.csv";
  std::ofstream(csv) << "uuid,date,text,modifiedDate\n\"u-1\",\"2024-01-02T03:04:05Z\",\"only copy\",\"2024-01-02T03:04:05Z\"\n";
  QProcess cli;
  QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
  e.insert("XDG_DATA_HOME", QString::fromStdString((home / "data").string()));
  cli.setProcessEnvironment(e);
  cli.start(QString(PENWICK_BINARY_DIR) + "/penwick-cli", {"import", QString::fromStdString(csv.string())});
  cli.waitForFinished(30000);
  return home / "data/penwick/Penwick.dev/default.sqlite";
}

}  // namespace

class BadEnvironmentTest : public QObject {
  Q_OBJECT

 private slots:
  void storeFailureLeavesTheWindowRunning_data() {
    QTest::addColumn<QString>("reason");
    QTest::newRow("damaged database") << "database disk image is malformed";
    QTest::newRow("not a database") << "file is not a database";
    QTest::newRow("locked by another process") << "database is locked";
    QTest::newRow("read-only data folder") << "attempt to write a readonly database";
  }
  void storeFailureLeavesTheWindowRunning() {
    QFETCH(QString, reason);
    const QString row = QTest::currentDataTag();
    QTemporaryDir dir;
    const fs::path home = dir.path().toStdString();
    const fs::path db = makeJournal(home);
    QVERIFY(fs::is_regular_file(db));
    QVERIFY(!fs::exists(db.string() + "-wal"));

    sqlite3* holder = nullptr;
    bool unprivileged = false;
    if (row == "damaged database") {
      std::string b = bytesOf(db);
      b.resize(b.size() / 2);
      std::ofstream(db, std::ios::binary | std::ios::trunc) << b;
    } else if (row == "not a database") {
      std::ofstream(db, std::ios::binary | std::ios::trunc) << "notes kept in another program's format";
    } else if (row == "locked by another process") {
      // Taken below, after the file is read: closing any descriptor of a file
      // drops every lock this process holds on it.
    } else {
      if (geteuid() == 0) {
        // The program will run as nobody, who must be able to reach it (a private
        // checkout under a 0700 folder cannot be run by anyone else).
        for (fs::path p = PENWICK_BINARY_DIR; !p.empty() && p != p.root_path(); p = p.parent_path())
          if ((fs::status(p).permissions() & fs::perms::others_exec) == fs::perms::none)
            QSKIP("the build folder is not reachable by other users");
      }
      if (geteuid() == 0) {  // the program will run as nobody; the journal must be its own
        for (auto p = db.parent_path(); p != home.parent_path(); p = p.parent_path())
          QCOMPARE(::chown(p.c_str(), 65534, 65534), 0);
        QCOMPARE(::chown(db.c_str(), 65534, 65534), 0);
      }
      ::chmod(db.parent_path().c_str(), 0555);
      unprivileged = true;
    }
    const std::string before = bytesOf(db);
    if (row == "locked by another process") {
      sqlite3_open(db.c_str(), &holder);
      QCOMPARE(sqlite3_exec(holder, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE", nullptr, nullptr, nullptr),
               SQLITE_OK);
    }

    Outcome o = runProgram({{"XDG_DATA_HOME", QString::fromStdString((home / "data").string())}}, unprivileged);
    if (holder) sqlite3_close(holder);
    ::chmod(db.parent_path().c_str(), 0700);
    QVERIFY2(o.painted, qPrintable(o.errors));
    QCOMPARE(o.exitCode, 0);
    QVERIFY2(o.errors.contains("cannot open the notes database: " + QString::fromStdString(db.string()) + ": " + reason),
             qPrintable(o.errors));
    QVERIFY(bytesOf(db) == before);
  }

  void withoutXdgDataHomeAndHome() {
    QTemporaryDir dir;
    const fs::path home = dir.path().toStdString();
    Outcome o = runProgram({{"XDG_DATA_HOME", ""}, {"HOME", QString::fromStdString(home.string())}});
    QVERIFY2(o.painted, qPrintable(o.errors));
    QVERIFY(fs::is_regular_file(home / ".local/share/penwick/Penwick.dev/default.sqlite"));

    o = runProgram({{"XDG_DATA_HOME", ""}, {"HOME", ""}});
    QVERIFY2(o.painted, qPrintable(o.errors));
    QCOMPARE(o.exitCode, 0);
    QVERIFY2(o.errors.contains("cannot open the notes database: cannot find the data directory: neither XDG_DATA_HOME "
                               "nor HOME is set"),
             qPrintable(o.errors));
  }
};

QTEST_MAIN(BadEnvironmentTest)
#include "bad_environment_test.moc"
