// SPDX-License-Identifier: GPL-3.0-or-later
// The real program, started offscreen with its own data folder and driven like
// a user: the typed note and its classification end up in the database.
#include <QProcess>
#include <sqlite3.h>
#include <QRegularExpression>

#include <csignal>
#include <filesystem>
#include <map>
#include <memory>
#include <numeric>
#include <QtTest>

#include "base/clock_and_ids.h"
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
    // Remembered window state stays with the run too.
    env.insert("XDG_CONFIG_HOME", dataHome + "/config");
    env.insert("XDG_CONFIG_HOME", dataHome + "/config");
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
    if (store.rows().size() != 1) return Note{"<not exactly one note>"};
    return *store.find(store.rows()[0].uuid);
  }

  // A program started with the driver and a folder for hand-shakes.
  struct Started {
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    QTemporaryDir handshake;
    bool reached(const char* name, int ms = 30000) {
      QElapsedTimer t;
      t.start();
      while (!QFile::exists(handshake.filePath(name)) && t.elapsed() < ms) QTest::qWait(20);
      return QFile::exists(handshake.filePath(name));
    }
    void touch(const char* name) { QFile(handshake.filePath(name)).open(QIODevice::WriteOnly); }
  };
  static std::unique_ptr<Started> start(const QString& dataHome, const char* scenario) {
    auto s = std::make_unique<Started>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_DATA_HOME", dataHome);
    env.insert("XDG_CONFIG_HOME", dataHome + "/config");
    env.insert("LD_PRELOAD", PENWICK_E2E_DRIVER);
    env.insert("PENWICK_E2E", scenario);
    env.insert("PENWICK_E2E_DIR", s->handshake.path());
    s->process->setProcessEnvironment(env);
    s->process->start(PENWICK_PROGRAM, {});
    return s;
  }

  // Another program's write lock on the journal, through a connection of its own.
  struct WriteLock {
    sqlite3* db = nullptr;
    explicit WriteLock(const QString& dataHome) {
      sqlite3_open((dataHome + "/penwick/Penwick.dev/default.sqlite").toLocal8Bit().constData(), &db);
      sqlite3_busy_timeout(db, 5000);
      sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    }
    void release() {
      if (db) sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), sqlite3_close(db);
      db = nullptr;
    }
    ~WriteLock() { release(); }
  };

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

  // Classify all over imported notes, a correction that moves a count, and a
  // note classified the moment it was typed; no note text in the output.
  void moodFromEndToEnd() {
    QTemporaryDir data;
    const char* words[] = {"meadow", "harbour", "lantern", "orchard", "pebble", "quarry", "saffron", "thimble"};
    std::vector<std::string> texts;
    {
      qputenv("XDG_DATA_HOME", data.path().toUtf8());
      NotesProvider store(NotesProvider::immediate());
      for (int i = 0; i < 200; ++i) {
        // Distinct words, so the output can be searched for any of them.
        std::string text = std::string("i feel ") + (i % 2 ? "wonderful" : "awful") + " near the " + words[i % 8] +
                           "x" + std::to_string(i);
        texts.push_back(text);
        char date[32];
        std::snprintf(date, sizeof date, "2026-%02d-%02dT10:00:00Z", 1 + i % 12, 1 + i % 28);
        store.upsertFromDict({{"uuid", "00000000-0000-4000-8000-" + QString::number(100000000000LL + i).toStdString()},
                              {"date", std::string(date)},
                              {"text", text},
                              {"modifiedDate", std::string(date)}},
                             {"uuid", "date", "text", "modifiedDate"});
      }
    }
    Run run = runProgram(data.path(), "mood");
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY2(run.err.contains("pressed \"Classify all 200 unclassified notes\""), qPrintable(run.err));

    auto tiles = [&](const QString& tag) {
      std::map<QString, int> counts;
      QRegularExpressionMatch line = QRegularExpression("tiles " + tag + ":(.*)").match(run.err);
      for (const QString& pair : line.captured(1).split(' ', Qt::SkipEmptyParts))
        counts[pair.section('=', 0, 0)] = pair.section('=', 1).toInt();
      return counts;
    };
    auto emotionSum = [](std::map<QString, int> counts) { return std::accumulate(counts.begin(), counts.end(), 0, [](int s, auto& kv) { return kv.first == "Notes" ? s : s + kv.second; }); };
    auto classified = tiles("classified"), corrected = tiles("corrected");
    QCOMPARE(classified["Notes"], 200);
    QCOMPARE(emotionSum(classified), 200);
    QRegularExpressionMatch change = QRegularExpression("corrected: (\\w+) -> (\\w+)").match(run.err);
    QVERIFY2(change.hasMatch(), qPrintable(run.err));
    auto title = [](QString label) { return label.left(1).toUpper() + label.mid(1); };
    QCOMPARE(corrected[title(change.captured(1))], classified[title(change.captured(1))] - 1);
    QCOMPARE(corrected[title(change.captured(2))], classified[title(change.captured(2))] + 1);
    QCOMPARE(emotionSum(corrected), 200);

    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    NotesProvider store(NotesProvider::immediate());
    QCOMPARE(store.rows().size(), size_t(201));
    int correctedNotes = 0;
    std::optional<Note> typed;
    std::string unlabelled;
    store.forEachNote({}, [&](const Note& n) {
      if (!n.emotionLabel || !n.sentimentLabel) unlabelled += n.uuid + " ";
      correctedNotes += n.actualEmotionLabel.has_value();
      if (n.text == "I am so happy today") typed = n;
      return true;
    });
    QVERIFY2(unlabelled.empty(), unlabelled.c_str());
    QCOMPARE(correctedNotes, 1);
    // The typed note's labels are those of its text, through the same models.
    QVERIFY(typed);
    QProcess cli;
    cli.start(PENWICK_CLI, {"classify"});
    cli.write("I am so happy today");
    cli.closeWriteChannel();
    QVERIFY(cli.waitForFinished(30000));
    const QString expected = QString::fromUtf8(cli.readAllStandardOutput());
    QVERIFY2(expected.contains(", emotionLabel: " + QString::fromStdString(*typed->emotionLabel) + ","), qPrintable(expected));
    QVERIFY2(expected.contains(", sentimentLabel: " + QString::fromStdString(*typed->sentimentLabel) + ","), qPrintable(expected));

    for (const QString& stream : {run.out, run.err}) {
      QVERIFY(!stream.contains("happy"));
      for (const char* word : words) QVERIFY2(!stream.contains(word), word);
    }
  }

  // Fifty imported notes, three of them about a lighthouse: search, delete,
  // undo and a new note by keyboard, checked against the database.
  void searchDeleteUndoAndNewNote() {
    QTemporaryDir data;
    std::vector<Note> imported;
    {
      qputenv("XDG_DATA_HOME", data.path().toUtf8());
      NotesProvider store(NotesProvider::immediate());
      for (int i = 0; i < 50; ++i) {
        char day[32];
        std::snprintf(day, sizeof day, "2024-02-%02dT%02d:15:00Z", 1 + i % 28, 8 + i / 28);
        std::string text = "Entry " + std::to_string(i) + ": a quiet day, caf\xC3\xA9 and rain.";
        if (i == 4 || i == 17 || i == 33) text += "\r\nSaw the Lighthouse again \xF0\x9F\x8C\x8A";
        store.upsertFromDict({{"uuid", "e2e-" + std::to_string(i)}, {"date", std::string(day)}, {"text", text},
                              {"modifiedDate", std::string(day)}},
                             {"uuid", "date", "text", "modifiedDate"});
        imported.push_back(*store.find("e2e-" + std::to_string(i)));
      }
    }
    Run run = runProgram(data.path(), "journal");
    QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
    QVERIFY2(run.out.contains("list rows: 3"), qPrintable(run.out));
    // Deleted: gone from the file; undone: back.
    qsizetype deleted = run.out.indexOf("stored with Lighthouse: 2"), undone = run.out.indexOf("stored with Lighthouse: 3");
    QVERIFY2(deleted >= 0 && undone > deleted, qPrintable(run.out));
    QVERIFY2(run.out.contains("typing into: Note text"), qPrintable(run.out));

    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    NotesProvider store(NotesProvider::immediate());
    QCOMPARE(store.rows().size(), size_t(51));
    for (const Note& before : imported) {
      std::optional<Note> after = store.find(before.uuid);
      QVERIFY2(after, before.uuid.c_str());
      QVERIFY2(*after == before, before.uuid.c_str());
    }
    int typed = 0;
    for (const NoteSummary& note : store.rows()) typed += store.find(note.uuid)->text == "typed after Ctrl+N";
    QCOMPARE(typed, 1);
  }

  // A logout (SIGTERM), Ctrl+C (SIGINT) or a closed terminal (SIGHUP) less
  // than half a second after typing: the text is stored, and the program ends
  // as Ctrl+Q ends it.
  void quitSignalsRightAfterTypingKeepTheText_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
  }
  void quitSignalsRightAfterTypingKeepTheText() {
    QFETCH(int, signal);
    QTemporaryDir data;
    auto run = start(data.path(), "sigterm");
    QVERIFY(run->reached("typed"));
    ::kill(static_cast<pid_t>(run->process->processId()), signal);
    QVERIFY(run->process->waitForFinished(10000));
    const QString err = QString::fromUtf8(run->process->readAllStandardError());
    QCOMPARE(run->process->exitStatus(), QProcess::NormalExit);
    QVERIFY2(run->process->exitCode() == 0, qPrintable(err));
    QCOMPARE(storedNote(data.path()).text, std::string("typed, then a logout"));
    QVERIFY2(!err.contains("logout"), qPrintable(err));
  }

  // A logout while another program holds the journal: after a few seconds of
  // trying, the text goes to a private file beside the journal, and the next
  // start puts it back into its note and says so.
  void textTheJournalRefusesAtALogoutComesBackAtTheNextStart() {
    QTemporaryDir data;
    auto run = start(data.path(), "sigterm-locked");
    QVERIFY(run->reached("added"));
    WriteLock lock(data.path());
    run->touch("locked");
    QVERIFY(run->reached("typed"));
    QElapsedTimer ending;
    ending.start();
    run->process->terminate();
    QVERIFY(run->process->waitForFinished(15000));
    QVERIFY2(ending.elapsed() >= 2500, "gave up on the journal at once");
    QCOMPARE(run->process->exitCode(), 0);
    const QString recovery = data.path() + "/penwick/Penwick.dev/default.sqlite-recovery";
    QVERIFY(QFile::exists(recovery));
    QCOMPARE(std::filesystem::status(recovery.toStdString()).permissions(),
             std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    lock.release();
    QCOMPARE(storedNote(data.path()).text, std::string());

    Run next = runProgram(data.path(), "recovered");
    QVERIFY2(next.exitCode == 0, qPrintable(next.err));
    QCOMPARE(storedNote(data.path()).text, std::string("typed while locked, then a logout"));
    QVERIFY(!QFile::exists(recovery));
    QVERIFY2(!next.err.contains("then a logout"), qPrintable(next.err));
  }

  // Ctrl+N while another program holds the journal: the page says the note is
  // not added yet, and adds and opens it once the lock goes.
  void ctrlNWhileTheJournalIsLockedSaysSoAndRetries() {
    QTemporaryDir data;
    auto run = start(data.path(), "add-locked");
    QVERIFY(run->reached("ready"));
    WriteLock lock(data.path());
    run->touch("locked");
    QVERIFY(run->reached("refused"));
    QTest::qWait(300);
    lock.release();
    QVERIFY(run->process->waitForFinished(30000));
    QVERIFY2(run->process->exitCode() == 0, run->process->readAllStandardError().constData());
    QVERIFY(run->process->readAllStandardOutput().contains("typing into: Note text"));
    QCOMPARE(storedNote(data.path()).text, std::string("added once the lock went"));
  }

  // Arrow keys open the note they rest on, and Delete takes that one (a faint
  // row apart from the open note once took another); after a delete the
  // keyboard stays in the list; "Recently deleted" restores, deletes now and empties.
  void keysOpenAndDeleteWhatThePaneShows() {
    QTemporaryDir data;
    {
      qputenv("XDG_DATA_HOME", data.path().toUtf8());
      NotesProvider store(NotesProvider::immediate());
      for (int i = 1; i <= 5; ++i)
        store.importNote(Note{"n" + std::to_string(i), DateTime{std::chrono::hours(24 * (100 - i))},
                              DateTime{std::chrono::hours(24 * (100 - i))}, "note " + std::to_string(i)});
    }
    Run run = runProgram(data.path(), "keys-delete");
    QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
    for (const char* line : {"editor shows: note 2", "editor shows: note 4", "editor shows: note 3",
                             "after Delete: focus on Entries", "on the notice: focus on Undo",
                             "notice gone: focus on Entries", "asked: Delete 2 entries for good?"})
      QVERIFY2(run.out.contains(line), qPrintable(line + QStringLiteral("\n") + run.out));
    // Only n3's first delete came back; n1 and n2 went for good, n3 was deleted now.
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    NotesProvider store(NotesProvider::immediate());
    std::vector<std::string> left;
    for (const NoteSummary& n : store.rows()) left.push_back(n.uuid);
    QCOMPARE(left, (std::vector<std::string>{"n4", "n5"}));
    QVERIFY(store.recentlyDeleted().empty());
  }

  // The open note imported anew by penwick-cli: the pane shows the new text
  // and the edit goes on from it. An edit waiting while another program
  // changes the note is kept beside it, never written over it.
  void anotherProgramsWritesAreNeverOverwritten() {
    QTemporaryDir data;
    const DateTime made = currentDateTime() - std::chrono::hours(1);
    {
      qputenv("XDG_DATA_HOME", data.path().toUtf8());
      NotesProvider store(NotesProvider::immediate());
      store.importNote(Note{"a1", made, made, "hello world"});
    }
    auto run = start(data.path(), "other-writer");
    QVERIFY(run->reached("opened"));
    QFile csv(run->handshake.filePath("newer.csv"));
    QVERIFY(csv.open(QIODevice::WriteOnly));
    csv.write("uuid,date,text,modifiedDate\na1,2026-01-01T10:00:00Z,IMPORTED NEWER TEXT,2026-01-02T10:00:00Z\n");
    csv.close();
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", data.path());
    cli.setProcessEnvironment(env);
    cli.start(PENWICK_CLI, {"import", csv.fileName()});
    QVERIFY(cli.waitForFinished(30000));
    QVERIFY2(cli.exitCode() == 0, cli.readAllStandardError().constData());
    run->touch("imported");
    QVERIFY(run->reached("edited"));
    const QString db = data.path() + "/penwick/Penwick.dev/default.sqlite";
    auto text = [&](const char* where) {
      sqlite3* h = nullptr;
      sqlite3_open(db.toLocal8Bit().constData(), &h);
      sqlite3_stmt* s = nullptr;
      sqlite3_prepare_v2(h, (std::string("SELECT text FROM Note WHERE ") + where).c_str(), -1, &s, nullptr);
      std::string out = s && sqlite3_step(s) == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(s, 0)) : "<none>";
      sqlite3_finalize(s);
      sqlite3_close(h);
      return out;
    };
    QCOMPARE(text("uuid = 'a1'"), std::string("IMPORTED NEWER TEXT edited"));

    {
      WriteLock lock(data.path());
      run->touch("locked");
      QVERIFY(run->reached("pending"));
      sqlite3_exec(lock.db, "UPDATE Note SET text = 'CHANGED ELSEWHERE', updatedAt = updatedAt + 1 WHERE uuid = 'a1'",
                   nullptr, nullptr, nullptr);
    }
    QVERIFY(run->reached("kept"));
    QVERIFY(run->process->waitForFinished(30000));
    const QString out = run->process->readAllStandardOutput();
    QVERIFY2(run->process->exitCode() == 0, qPrintable(out + run->process->readAllStandardError()));
    QCOMPARE(text("uuid = 'a1'"), std::string("CHANGED ELSEWHERE"));
    QCOMPARE(text((std::string("title = '") + kKeptApartTitle + "'").c_str()),
             std::string("IMPORTED NEWER TEXT edited more and on"));
  }

  // A note import accepts, one word of 10 MB, opens without freezing the window.
  void aNoteOfOneTenMegabyteWordOpens() {
    QTemporaryDir data;
    {
      qputenv("XDG_DATA_HOME", data.path().toUtf8());
      NotesProvider store(NotesProvider::immediate());
      store.upsertFromDict({{"uuid", std::string("huge")}, {"date", std::string("2024-01-01")},
                            {"text", std::string(10 << 20, 'x')}, {"modifiedDate", std::string("2024-01-01")}},
                           {"uuid", "date", "text", "modifiedDate"});
    }
    Run run = runProgram(data.path(), "huge-note");
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QRegularExpressionMatch opened = QRegularExpression("note open after (\\d+) ms").match(run.out);
    QVERIFY2(opened.hasMatch(), qPrintable(run.out));
    qInfo("a 10 MB word opened after %s ms", qPrintable(opened.captured(1)));
  }

  // A first start shows the way: Import, a first entry typed at once, the
  // list of shortcuts, and the empty pane saying what to do.
  void firstStartShowsTheWay() {
    QTemporaryDir data;
    Run run = runProgram(data.path(), "first-start");
    QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
    QVERIFY2(run.out.contains("shown: Select DayOne CSV"), qPrintable(run.out));
    QVERIFY2(run.out.contains("typing into: Note text"), qPrintable(run.out));
    QVERIFY2(run.out.contains("shown: Keyboard shortcuts"), qPrintable(run.out));
    QVERIFY2(run.out.contains("shown: Select an entry, or press Ctrl+N to write a new one"), qPrintable(run.out));
    QCOMPARE(storedNote(data.path()).text, std::string("my first entry"));
  }

  // Notes written on given local days, each "note-<days ago>-<n>".
  static void seedDays(const QString& dataHome, std::vector<std::pair<int, int>> daysAgoAndHour) {
    qputenv("XDG_DATA_HOME", dataHome.toUtf8());
    NotesProvider store(NotesProvider::immediate());
    const LocalDay today = localDay(currentDateTime());
    int n = 0;
    for (auto [ago, hour] : daysAgoAndHour) {
      const DateTime at = startOfLocalDay(today - std::chrono::days{ago}) + std::chrono::hours{hour};
      store.restoreNote({"note-" + std::to_string(ago) + "-" + std::to_string(n++), at, at,
                         "a walk by the #sea, " + std::to_string(ago) + " days ago"});
    }
  }

  static QString line(const QString& out, const QString& tag) {
    return QRegularExpression("^" + QRegularExpression::escape(tag) + ": (.*)$", QRegularExpression::MultilineOption)
        .match(out)
        .captured(1);
  }

  // The calendar by keyboard narrows the list to a day and writes a note on
  // it; the open note's date moves by keyboard and the note stays open.
  void calendarDaysAndTheEntryDate() {
    QTemporaryDir data;
    seedDays(data.path(), {{3, 9}, {3, 20}, {1, 12}, {10, 8}});
    Run run = runProgram(data.path(), "by-day");
    QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
    // Page Up is the month before, Page Down back.
    const QDate month = QDate::fromString(line(run.out, "month") + "-01", "yyyy-MM-dd");
    QVERIFY2(month.isValid(), qPrintable(run.out));
    QCOMPARE(line(run.out, "after Page Up"), month.addMonths(-1).toString("yyyy-MM"));
    QCOMPARE(line(run.out, "after Page Down"), month.toString("yyyy-MM"));
    QVERIFY2(run.out.contains("list rows: 2") && run.out.contains("list rows: 3") && run.out.contains("list rows: 5"),
             qPrintable(run.out));
    // The open note is the same before and after its date moved.
    const QString before = line(run.out, "before"), after = line(run.out, "after");
    QCOMPARE(after.section(" | ", 1), before.section(" | ", 1));
    QVERIFY2(after.section(" | ", 0, 0) != before.section(" | ", 0, 0), qPrintable(before + " / " + after));

    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    NotesProvider store(NotesProvider::immediate());
    const LocalDay today = localDay(currentDateTime());
    QCOMPARE(store.rows().size(), size_t(5));
    int written = 0;
    for (const NoteSummary& note : store.rows())
      if (note.firstLine == "written for that day") {
        ++written;
        QVERIFY(localDay(note.createdAt) == today - std::chrono::days{3});
      }
    QCOMPARE(written, 1);
    // Yesterday's note now stands a day earlier, at the same time of day.
    std::optional<Note> moved = store.find("note-1-2");
    QVERIFY(moved);
    QVERIFY(localDay(moved->createdAt) == today - std::chrono::days{2});
    QCOMPARE(atTimeOfDay(today, moved->createdAt), startOfLocalDay(today) + std::chrono::hours{12});
    QCOMPARE(moved->text, std::string("a walk by the #sea, 1 days ago"));
  }

  // A title typed above the text is stored and searched; tags typed in the
  // text show under it, a tag chosen there narrows the list, and the filters
  // count every tag.
  void titlesAndTags() {
    QTemporaryDir data;
    seedDays(data.path(), {{1, 9}, {2, 9}, {3, 9}});
    {
      NotesProvider store(NotesProvider::immediate());
      Note plain = *store.find("note-3-2");
      plain.text = "no tags here";
      store.updateNote(plain);
    }
    Run run = runProgram(data.path(), "titles-tags");
    QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
    QVERIFY2(run.out.contains("shown: Tag sea, 2 entries") && run.out.contains("shown: Tag walk, 1 entry"),
             qPrintable(run.out));
    QVERIFY2(line(run.out, "open").contains("title=Harbour day"), qPrintable(run.out));

    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    NotesProvider store(NotesProvider::immediate());
    std::optional<Note> titled = store.find("note-1-0");
    QVERIFY(titled);
    QCOMPARE(titled->title, std::optional<std::string>("Harbour day"));
    QCOMPARE(titled->text, std::string("a walk by the #sea, 1 days ago #sea #Walk"));
    QCOMPARE(store.tagCounts(), (std::vector<TagCount>{{"sea", 2}, {"walk", 1}}));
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
