// SPDX-License-Identifier: GPL-3.0-or-later
// One window per journal: a second start of the real program on the same
// journal raises the first window and ends with success; a start on another
// journal opens its own window.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "single_instance.h"

using namespace penwick;

class SingleInstanceTest : public QObject {
  Q_OBJECT

  static QProcessEnvironment environment(const QString& dataHome, bool probe) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_DATA_HOME", dataHome);
    if (probe) env.insert("PENWICK_STARTUP_PROBE", "1");  // quits after its first frame
    return env;
  }

 private slots:
  void namesFollowTheJournalsPath() {
    QTemporaryDir a, b;
    const std::filesystem::path one = a.path().toStdString() + "/default.sqlite";
    QCOMPARE(SingleInstance::nameFor(one), SingleInstance::nameFor(a.path().toStdString() + "/./default.sqlite"));
    QVERIFY(SingleInstance::nameFor(one) != SingleInstance::nameFor(b.path().toStdString() + "/default.sqlite"));
  }

  void secondStartRaisesTheFirstAndEnds() {
    QTemporaryDir data, other;
    QProcess first;
    first.setProcessEnvironment(environment(data.path(), false));
    first.start(QString(PENWICK_BINARY_DIR) + "/penwick", {});
    QVERIFY(first.waitForStarted());
    // Which of two racing starts wins is the lock's to decide; this test wants
    // the first to have claimed the journal (it is still starting up).
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !QDir(runtime).exists()) runtime = QDir::tempPath();
    const QString lock = QDir(runtime).filePath(
        SingleInstance::nameFor(data.path().toStdString() + "/penwick/Penwick.dev/default.sqlite") + ".lock");
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(lock), 10000);

    // Started while the first is still coming up, too: the later one waits
    // for the first to answer.
    QProcess second;
    second.setProcessEnvironment(environment(data.path(), true));
    second.start(QString(PENWICK_BINARY_DIR) + "/penwick", {});
    QVERIFY(second.waitForFinished(30000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QVERIFY2(!second.readAllStandardOutput().contains("first-frame"), "the second start showed a window of its own");
    const QString secondErr = QString::fromUtf8(second.readAllStandardError());
    QVERIFY2(!secondErr.contains("already running"), qPrintable(secondErr));
    QByteArray firstErr;
    QTRY_VERIFY_WITH_TIMEOUT((firstErr += first.readAllStandardError()).contains("window raised for a second start"),
                             10000);
    QCOMPARE(first.state(), QProcess::Running);

    // Another journal is another window.
    QProcess third;
    third.setProcessEnvironment(environment(other.path(), true));
    third.start(QString(PENWICK_BINARY_DIR) + "/penwick", {});
    QVERIFY(third.waitForFinished(30000));
    QVERIFY(third.readAllStandardOutput().contains("first-frame"));

    first.terminate();
    QVERIFY(first.waitForFinished(10000));
  }
};

QTEST_MAIN(SingleInstanceTest)
#include "single_instance_test.moc"
