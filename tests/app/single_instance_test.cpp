// SPDX-License-Identifier: GPL-3.0-or-later
// One window per journal: a second start of the real program on the same
// journal raises the first window and ends with success, whatever its runtime
// folder says; a start on another journal opens its own window; files others
// leave in the temporary folder change nothing, and nothing is left behind.
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <filesystem>

#include "single_instance.h"

using namespace penwick;
namespace fs = std::filesystem;

class SingleInstanceTest : public QObject {
  Q_OBJECT

  // `runtime` empty: XDG_RUNTIME_DIR unset.
  static QProcessEnvironment environment(const QString& dataHome, bool probe, const QString& runtime = {},
                                         const QString& tmp = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_DATA_HOME", dataHome);
    env.insert("XDG_CONFIG_HOME", dataHome + "/config");
    if (runtime.isEmpty())
      env.remove("XDG_RUNTIME_DIR");
    else
      env.insert("XDG_RUNTIME_DIR", runtime);
    if (!tmp.isEmpty()) env.insert("TMPDIR", tmp);
    if (probe) env.insert("PENWICK_STARTUP_PROBE", "1");  // quits after its first frame
    return env;
  }

  static fs::path journalIn(const QString& dataHome) {
    return dataHome.toStdString() + "/penwick/Penwick.dev/default.sqlite";
  }

  // The lock file once the first start has written its socket's path into it.
  static QString socketOf(const QString& dataHome) {
    QFile lock(QString::fromStdString(SingleInstance::lockPathFor(journalIn(dataHome)).string()));
    if (!lock.open(QIODevice::ReadOnly)) return {};
    return QString::fromLocal8Bit(lock.readAll()).trimmed();
  }

  static QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  }

  struct Start {
    bool painted = false;
    bool finished = false;
    int exitCode = -1;
    QString errors;
  };
  static Start runToEnd(const QProcessEnvironment& env) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QString(PENWICK_BINARY_DIR) + "/penwick", {});
    Start s;
    s.finished = p.waitForFinished(30000);
    if (!s.finished) p.kill(), p.waitForFinished();
    s.painted = p.readAllStandardOutput().contains("first-frame");
    s.exitCode = p.exitCode();
    s.errors = QString::fromUtf8(p.readAllStandardError());
    return s;
  }

 private slots:
  void namesFollowTheJournalsPath() {
    QTemporaryDir a, b;
    const fs::path one = a.path().toStdString() + "/default.sqlite";
    QCOMPARE(SingleInstance::nameFor(one), SingleInstance::nameFor(a.path().toStdString() + "/./default.sqlite"));
    QVERIFY(SingleInstance::nameFor(one) != SingleInstance::nameFor(b.path().toStdString() + "/default.sqlite"));
    QCOMPARE(SingleInstance::lockPathFor(one), fs::path(a.path().toStdString() + "/default.sqlite-window-lock"));
  }

  void secondStartRaisesTheFirstWhateverItsRuntimeFolder() {
    QTemporaryDir data, other, runtimeA, runtimeB;
    QFile::setPermissions(runtimeA.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile::setPermissions(runtimeB.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcess first;
    first.setProcessEnvironment(environment(data.path(), false, runtimeA.path()));
    first.start(QString(PENWICK_BINARY_DIR) + "/penwick", {});
    QVERIFY(first.waitForStarted());
    // Which of two racing starts wins is the lock's to decide; this test wants
    // the first to have claimed the journal (it is still starting up).
    QTRY_VERIFY_WITH_TIMEOUT(!socketOf(data.path()).isEmpty(), 10000);
    const QString socket = socketOf(data.path());
    QVERIFY2(socket.startsWith(runtimeA.path() + "/"), qPrintable(socket));

    struct Second {
      const char* name;
      QString runtime;
    } seconds[] = {{"same runtime folder", runtimeA.path()},
                   {"another runtime folder", runtimeB.path()},
                   {"no runtime folder", {}}};
    QByteArray firstErr;
    int raised = 0;
    for (const Second& s : seconds) {
      // Started while the first is still coming up, too: the later one waits
      // for the first to answer.
      Start second = runToEnd(environment(data.path(), true, s.runtime));
      QVERIFY2(second.finished && second.exitCode == 0, s.name);
      QVERIFY2(!second.painted, s.name);  // no window of its own
      QVERIFY2(!second.errors.contains("already running"), qPrintable(second.errors));
      ++raised;
      QTRY_VERIFY_WITH_TIMEOUT((firstErr += first.readAllStandardError()).count("window raised for a second start") ==
                                   raised,
                               10000);
      // The live window's socket is never taken from it.
      QVERIFY2(QFile::exists(socket), s.name);
      QCOMPARE(first.state(), QProcess::Running);
    }
    QVERIFY(entries(runtimeB.path()).isEmpty());

    // Another journal is another window.
    Start third = runToEnd(environment(other.path(), true, runtimeA.path()));
    QVERIFY(third.painted);

    // Ended as a logout ends it: the socket and the lock go with it.
    first.terminate();
    QVERIFY(first.waitForFinished(10000));
    QCOMPARE(entries(runtimeA.path()), QStringList());
    QVERIFY(!QFile::exists(QString::fromStdString(SingleInstance::lockPathFor(journalIn(data.path())).string())));
  }

  // Another user's file in the shared temporary folder, with the name an
  // earlier version used, does not keep the program from starting; nothing
  // is added there, and a killed first start leaves nothing that stops the next.
  void othersFilesAndDeadStartsStopNothing() {
    QTemporaryDir data, tmp;
    const QString oldName = SingleInstance::nameFor(journalIn(data.path())).replace(".socket", ".lock");
    QLockFile foreign(tmp.filePath(oldName));  // held by this live process
    QVERIFY(foreign.tryLock(0));

    Start start = runToEnd(environment(data.path(), true, {}, tmp.path()));
    QVERIFY2(start.painted, qPrintable(start.errors));
    QCOMPARE(start.exitCode, 0);
    // (Qt itself makes one "runtime-<user>" folder there when XDG_RUNTIME_DIR is unset.)
    QStringList added = entries(tmp.path()).filter(QRegularExpression("^(?!runtime-)"));
    QCOMPARE(added, QStringList{oldName});
    const QString dataFolder = QString::fromStdString(journalIn(data.path()).parent_path().string());
    QVERIFY(!entries(dataFolder).contains("default.sqlite-window-lock"));
    QCOMPARE(entries(dataFolder + "/run"), QStringList());
    QCOMPARE(QFileInfo(dataFolder + "/run").permissions() & 0x0077, QFile::Permissions());

    // Killed: its socket stays behind; the next start takes over at once.
    QProcess killed;
    killed.setProcessEnvironment(environment(data.path(), false, {}, tmp.path()));
    killed.start(QString(PENWICK_BINARY_DIR) + "/penwick", {});
    QTRY_VERIFY_WITH_TIMEOUT(!socketOf(data.path()).isEmpty(), 10000);
    ::kill(static_cast<pid_t>(killed.processId()), SIGKILL);
    QVERIFY(killed.waitForFinished(10000));
    QCOMPARE(entries(dataFolder + "/run").size(), 1);
    Start next = runToEnd(environment(data.path(), true, {}, tmp.path()));
    QVERIFY2(next.painted, qPrintable(next.errors));
    QCOMPARE(entries(dataFolder + "/run"), QStringList());
  }
};

QTEST_MAIN(SingleInstanceTest)
#include "single_instance_test.moc"
