// The real program, started offscreen with its own data folder and driven like
// a user: the typed note and its classification end up in the database.
#include <QProcess>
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

  void closingTheWindowRightAfterTypingKeepsTheText() {
    QTemporaryDir data;
    Run run = runProgram(data.path(), "quit");
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(storedNote(data.path()).text, std::string("typed just before closing"));
  }
};

QTEST_MAIN(NotesEndToEndTest)
#include "notes_e2e_test.moc"
