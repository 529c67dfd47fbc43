// The real program, started offscreen with its own data folder and driven like
// a user: the typed note and its classification end up in the database.
#include <QProcess>
#include <sqlite3.h>
#include <QtTest>

#include "provider/notes_provider.h"
#include "test_support.h"

using namespace penwick;

class NotesEndToEndTest : public QObject {
  Q_OBJECT

  struct Run {
    int exitCode;
    QString out, err;
  };

  static Run runProgram(const QString& dataHome, const char* scenario) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_DATA_HOME", dataHome);
    env.insert("LD_PRELOAD", PENWICK_E2E_DRIVER);
    env.insert("PENWICK_E2E", scenario);
    process.setProcessEnvironment(env);
    process.start(PENWICK_PROGRAM, {});
    if (!process.waitForFinished(60000)) process.kill();
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
  }

  // The one stored note, read back through the store.
  static Note storedNote(const QString& dataHome) {
    qputenv("XDG_DATA_HOME", dataHome.toUtf8());
    NotesProvider store(NotesProvider::immediate());
    if (store.allNotes().size() != 1) return Note{"<not exactly one note>"};
    return *store.allNotes()[0];
  }

 private slots:
  void typeSaveAndClassify() {
    QTemporaryDir data;
    Run run = runProgram(data.path(), "classify");
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    Note note = storedNote(data.path());
    QCOMPARE(note.text, std::string("I am so happy today"));
    QVERIFY2(note.emotionLabel && note.sentimentLabel, qPrintable(run.out + run.err));
    QVERIFY(note.predictionUpdatedAt);
    // The result line names the note and the labels that were stored.
    QString line = "{noteId: " + QString::fromStdString(note.uuid) +
                   ", emotionLabel: " + QString::fromStdString(*note.emotionLabel);
    QVERIFY2(run.out.contains(line), qPrintable(run.out));
    QVERIFY(run.out.contains("sentimentLabel: " + QString::fromStdString(*note.sentimentLabel)));
    // The diary stays out of whatever collects the program's output.
    for (const QString& stream : {run.out, run.err}) {
      QVERIFY2(!stream.contains("happy"), qPrintable(stream));
      QVERIFY(!stream.contains("texts:"));
    }
  }

  // Another program holds the write lock while the user types: the window
  // says the text is not saved yet, and stores it exactly once the lock goes.
  void textTypedWhileAnotherProgramHoldsTheLockIsStored() {
    QTemporaryDir data, handshake;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_DATA_HOME", data.path());
    env.insert("LD_PRELOAD", PENWICK_E2E_DRIVER);
    env.insert("PENWICK_E2E", "locked");
    env.insert("PENWICK_E2E_DIR", handshake.path());
    process.setProcessEnvironment(env);
    process.start(PENWICK_PROGRAM, {});
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(handshake.filePath("added")), 30000);

    // A second process: this test, through its own connection.
    const QByteArray db = (data.path() + "/penwick/Penwick.dev/default.sqlite").toLocal8Bit();
    sqlite3* other = nullptr;
    QCOMPARE(sqlite3_open(db.constData(), &other), SQLITE_OK);
    sqlite3_busy_timeout(other, 5000);
    QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    QFile(handshake.filePath("locked")).open(QIODevice::WriteOnly);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(handshake.filePath("typed")), 30000);
    QTest::qWait(500);  // several refused tries while the lock is held
    QCOMPARE(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    QElapsedTimer released;
    released.start();

    const std::string typed = "typed while locked, exactly";
    auto stored = [&] {
      sqlite3* reader = nullptr;
      sqlite3_open_v2(db.constData(), &reader, SQLITE_OPEN_READONLY, nullptr);
      sqlite3_busy_timeout(reader, 1000);
      sqlite3_stmt* s = nullptr;
      sqlite3_prepare_v2(reader, "SELECT text FROM Note", -1, &s, nullptr);
      std::string text = "<none>";
      if (s && sqlite3_step(s) == SQLITE_ROW) text = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
      sqlite3_finalize(s);
      sqlite3_close(reader);
      return text;
    };
    while (stored() != typed && released.elapsed() < 5000) QTest::qWait(20);
    QCOMPARE(stored(), typed);

    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 0);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(err.contains("will retry"), qPrintable(err));
    QVERIFY2(!err.contains("typed while locked"), qPrintable(err));  // no note text in diagnostics
    QCOMPARE(storedNote(data.path()).text, typed);
  }

  void closingTheWindowRightAfterTypingKeepsTheText() {
    QTemporaryDir data;
    Run run = runProgram(data.path(), "quit");
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(storedNote(data.path()).text, std::string("typed just before closing"));
  }
};

QTEST_MAIN(NotesEndToEndTest)
#include "notes_e2e_test.moc"
