// SPDX-License-Identifier: GPL-3.0-or-later
// Export and backup from the import page, and the automatic daily backup.
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include "app.h"
#include "components/import/journal_actions.h"
#include "daily_backup.h"
#include "journal_files/journal_export.h"
#include "penwick.h"
#include "provider/journal_backup.h"
#include "store_scope.h"
#include "test_support.h"
#include "views/home_screen.h"

using namespace penwick;

// Drives the import page's export and backup buttons in a real window over a journal in a
// temporary data home, then checks the files left on disk. Before each test, and each data row,
// init builds home, store and window anew, adds three notes, and puts a function that answers
// _chosen in place of the save dialog. A test sets _chosen, gets the actions from openImportPage
// and starts a button with press, which returns once finished has been emitted; status, progress
// and file are read after that. The daily backup test watches a DailyBackup on the same store
// instead.
class JournalActionsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<testing::TempDataHome> _home;
  // The window gets a bare pointer to this scope, so the scope must outlive _root.
  std::unique_ptr<StoreScope> _scope;
  std::unique_ptr<Penwick> _root;
  QString _chosen;  // what the save dialog answers
  // Gets one entry for each time the dialog is asked and is not emptied between tests, so tests
  // read last().
  QStringList _suggested;

  // The import page's actions, reached as a user would.
  JournalActions* openImportPage() {
    _root->resize(1000, 700);
    _root->show();
    if (!QTest::qWaitForWindowExposed(_root.get())) return nullptr;
    // Index 2 is the import page. page() is read after the selection because it returns the page
    // shown at that moment.
    _root->app()->sidebarController()->selectIndex(2);
    QWidget* page = _root->app()->homeScreen()->page();
    return page ? page->findChild<JournalActions*>() : nullptr;
  }

  QPushButton* button(JournalActions* actions, const QString& name) {
    // Buttons are found by accessible name, so the lookup also fails, with nullptr, if a screen
    // reader would not hear that name.
    for (auto* b : actions->findChildren<QPushButton*>())
      if (b->accessibleName() == name) return b;
    return nullptr;
  }

  // Presses the button from the keyboard and waits for the work to end.
  void press(JournalActions* actions, QPushButton* b) {
    // wait() sees only signals that come after it is called, so press relies on finished arriving
    // through the event loop and not during the key click.
    QSignalSpy finished(actions, &JournalActions::finished);
    b->setFocus();
    QTest::keyClick(b, Qt::Key_Space);
    QVERIFY(finished.wait(20000));
  }

 private slots:
  void init() {
    _home = std::make_unique<testing::TempDataHome>();
    _scope = std::make_unique<StoreScope>();
    _root = std::make_unique<Penwick>(StartupValues{}, _scope.get());
    JournalActions::chooseSaveFile = [this](QWidget*, const QString&, const QString& name, const QString&) {
      _suggested << name;
      return _chosen;
    };
    // The store may still be opening when the window is built, so notes are added only once it
    // reports open. The three notes are the 3 in the messages and counts below.
    QTRY_VERIFY(_scope->read().isOpen());
    for (int i = 0; i < 3; ++i) _scope->read().addNote();
  }

  void cleanup() {
    // The window goes first because it uses the scope, then the store, and last the home whose
    // folder holds the journal file.
    _root.reset();
    _scope.reset();
    _home.reset();
  }

  void exportWritesTheChosenFile_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("written");
    QTest::addColumn<bool>("json");
    QTest::newRow("csv") << "journal.csv" << "journal.csv" << false;
    QTest::newRow("json") << "journal.json" << "journal.json" << true;
    // A name without a suffix gets .csv added: "journal" is written as journal.csv.
    QTest::newRow("no suffix") << "journal" << "journal.csv" << false;
  }
  void exportWritesTheChosenFile() {
    QFETCH(QString, name);
    QFETCH(QString, written);
    QFETCH(bool, json);
    JournalActions* actions = openImportPage();
    QVERIFY(actions);
    QPushButton* exportButton = button(actions, QString::fromUtf8("Export…"));
    QVERIFY(exportButton);
    QTRY_VERIFY(exportButton->isVisible());
    _chosen = QDir(QString::fromStdString(_home->dataHome().string())).filePath(name);
    press(actions, exportButton);
    // The suggested name ends in .csv in each row, the JSON one too: it is made before the answer
    // is known.
    QCOMPARE(_suggested.last(), "penwick-journal-" + QDate::currentDate().toString(Qt::ISODate) + ".csv");
    const QString path = QDir(QString::fromStdString(_home->dataHome().string())).filePath(written);
    QCOMPARE(actions->status()->text(), "Exported 3 notes to " + path);
    QCOMPARE(actions->progressBar()->value(), 3);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    if (json)
      QCOMPARE(parseJsonExport(data.toStdString()).size(), std::size_t(3));
    else
      QVERIFY(data.startsWith("uuid,date,text,modifiedDate,"));
    QVERIFY(exportButton->isEnabled());
  }

  void failuresAndCancelsAreShownAndChangeNothing() {
    JournalActions* actions = openImportPage();
    QVERIFY(actions);
    _chosen.clear();  // cancelled
    QSignalSpy finished(actions, &JournalActions::finished);
    // Clicked directly, since press would wait for a finished signal that a cancelled dialog does
    // not send.
    QTest::mouseClick(button(actions, QString::fromUtf8("Export…")), Qt::LeftButton);
    QCOMPARE(finished.count(), 0);
    QVERIFY(!actions->status()->isVisible());

    // The folder "missing" is never made, so the file cannot be created there.
    _chosen = QDir(QString::fromStdString(_home->dataHome().string())).filePath("missing/journal.csv");
    press(actions, button(actions, QString::fromUtf8("Export…")));
    QVERIFY2(actions->status()->text().startsWith("Export failed: "), qPrintable(actions->status()->text()));
    QVERIFY(!QFile::exists(_chosen));
  }

  void backupMakesACopyThatOpens() {
    JournalActions* actions = openImportPage();
    QVERIFY(actions);
    QPushButton* backupButton = button(actions, QString::fromUtf8("Back up journal…"));
    QVERIFY(backupButton);
    QTRY_VERIFY(backupButton->isVisible());
    _chosen = QDir(QString::fromStdString(_home->dataHome().string())).filePath("copy");
    press(actions, backupButton);
    const QString path = _chosen + ".sqlite";
    QCOMPARE(actions->status()->text(), "Backed up to " + path);
    // The mask keeps the read bits of group and others; an empty result means neither is set.
    QCOMPARE(QFile(path).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

    // The copy is a journal Penwick opens, with the same notes.
    testing::TempDataHome other;
    QDir().mkpath(QString::fromStdString(other.dataHome().string()) + "/penwick/Penwick.dev");
    QVERIFY(QFile::copy(path, QString::fromStdString(other.dataHome().string()) + "/penwick/Penwick.dev/default.sqlite"));
    // Takes no path, so it finds the copy through the second data home, and being immediate it can
    // be asked isOpen at once.
    NotesProvider restored(NotesProvider::immediate());
    QVERIFY(restored.isOpen());
    QCOMPARE(restored.rows().size(), std::size_t(3));
  }

  void dailyBackupRunsOnceTheStoreIsOpen() {
    DailyBackup daily(_scope.get());
    QSignalSpy done(&daily, &DailyBackup::done);
    QVERIFY(done.wait(20000));
    const QString folder = QString::fromStdString(_home->dataHome().string()) + "/penwick/Penwick.dev/backups";
    const QStringList files = QDir(folder).entryList(QDir::Files);
    // Comparing the whole list also proves that nothing else was left in the folder.
    QCOMPARE(files, QStringList{"default-" + QDate::currentDate().toString(Qt::ISODate) + ".sqlite"});
  }
};

QTEST_MAIN(JournalActionsTest)
#include "journal_actions_test.moc"
