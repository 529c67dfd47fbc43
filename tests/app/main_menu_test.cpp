// SPDX-License-Identifier: GPL-3.0-or-later
// The main menu and its dialogs: reached by button or F10 in both layouts,
// export, backup, and the automatic daily backup.
#include <QDate>
#include <QDateEdit>
#include <QDir>
#include <QListWidget>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QCheckBox>
#include <QSignalSpy>
#include <QAccessible>
#include <QtTest>

#include <memory>

#include "app.h"
#include "base/iso_date.h"
#include "components/menu/backup_dialog.h"
#include "components/menu/export_dialog.h"
#include "components/menu/file_choosers.h"
#include "components/menu/main_menu.h"
#include "components/menu/menu_actions.h"
#include "components/menu/progress_panel.h"
#include "components/menu/restore_dialog.h"
#include "components/shell/keyboard_shortcuts.h"
#include "components/shell/sidebar.h"
#include "daily_backup.h"
#include "journal_files/journal_export.h"
#include "penwick.h"
#include "base/display_text.h"
#include "components/shell/secret_dialog.h"
#include "provider/journal_backup.h"
#include "provider/journal_passphrase.h"
#include "provider/journal_restore.h"
#include "views/notes_screen.h"
#include "store_scope.h"
#include "test_support.h"
#include "views/home_screen.h"
#include "views/import_screen.h"

using namespace penwick;

// Works the main menu and its dialogs by key and mouse, in a real window over a journal in a
// temporary data home, and checks both what the dialogs say and what lands on disk. Before each
// test, and each data row, init builds home, store and window anew, adds three notes and replaces
// the save dialog with a function that answers _chosen. Most tests then call showAt, open a dialog
// with choose, and start its work with press, which returns once workEnded has been emitted. The
// restore tests swap the journal under the open window, so they poll for its new content.
class MainMenuTest : public QObject {
  Q_OBJECT

  std::unique_ptr<testing::TempDataHome> _home;
  // Must outlive _root, which is built with a bare pointer to it; cleanup resets them in that
  // order.
  std::unique_ptr<StoreScope> _scope;
  std::unique_ptr<Penwick> _root;
  QString _chosen;  // what the save dialog answers
  // Emptied in init, so a test can tell from isEmpty() that the save dialog was never asked.
  QStringList _suggested;

  PenwickApp* app() const { return _root->app(); }

  // Shows the window on the first call and only resizes it on later ones. It has to come before
  // choose, which needs a window that can become active. The width is polled because the layout
  // follows the resize through events.
  void showAt(int width) {
    _root->resize(width, 700);
    if (!_root->isVisible()) {
      _root->show();
      QVERIFY(QTest::qWaitForWindowExposed(_root.get()));
    }
    QTRY_COMPARE(app()->width(), width);
  }

  // Only builds the path; neither the file nor a folder in between is created.
  QString inData(const QString& name) const {
    return QDir(QString::fromStdString(_home->dataHome().string())).filePath(name);
  }

  // Opens the menu with F10 and chooses the item with its key.
  template <typename Dialog>
  Dialog* choose(const QString& item) {
    // The key press goes to the window as a whole, so the window must be active before F10 can
    // reach its menu.
    _root->activateWindow();
    if (!QTest::qWaitForWindowActive(_root.get())) return nullptr;
    QTest::keyClick(_root.get(), Qt::Key_F10);
    MainMenu* menu = app()->mainMenu();
    if (!QTest::qWaitFor([menu] { return menu->isVisible(); })) return nullptr;
    QAction* action = menu->item(item);
    // The letter after '&' is the item's key. For a text such as "&Print" the mark is at 0 and 'p'
    // is sent to the menu. An unknown item or one without a mark gives -1, and the caller gets
    // nullptr.
    const int mark = action ? action->text().indexOf('&') : -1;
    if (mark < 0) return nullptr;
    QTest::keyClick(menu, action->text().at(mark + 1).toLower().toLatin1());
    if (!QTest::qWaitFor([this] { return app()->menuActions()->openDialog() != nullptr; })) return nullptr;
    // The cast gives nullptr when the key opened a dialog of another kind, so callers check the
    // result before using it.
    return qobject_cast<Dialog*>(app()->menuActions()->openDialog());
  }

  // Presses the button from the keyboard and waits for the work to end.
  template <typename Dialog>
  bool press(Dialog* dialog, QPushButton* b) {
    QSignalSpy ended(dialog, &Dialog::workEnded);
    b->setFocus();
    QTest::keyClick(b, Qt::Key_Space);
    // The work may already end during the key click, and wait() sees only later signals, so the
    // spy is looked at first. Otherwise quick work, such as a refused export, could run into the
    // timeout.
    return !ended.isEmpty() || ended.wait(20000);
  }

 private slots:
  void init() {
    _home = std::make_unique<testing::TempDataHome>();
    _scope = std::make_unique<StoreScope>();
    _root = std::make_unique<Penwick>(StartupValues{}, _scope.get());
    _suggested.clear();
    // The function is a global one and holds this test object, so it reads _chosen at the moment
    // the dialog is asked, not when it is installed.
    fileChoosers::saveFile = [this](QWidget*, const QString&, const QString& name, const QString&) {
      _suggested << name;
      return _chosen;
    };
    // Notes can be added only once the store is open, which may come after the window is built.
    QTRY_VERIFY(_scope->read().isOpen());
    for (int i = 0; i < 3; ++i) _scope->read().addNote();
  }

  void cleanup() {
    // The window is destroyed before the store it reads, and the store before the folder that
    // holds its file. Keys are forgotten in between, so a passphrase used in one test does not
    // open a journal in the next.
    _root.reset();
    forgetJournalKeys();
    _scope.reset();
    _home.reset();
  }

  // The pages hold the store by reference: one built on a store that a restore
  // or a new passphrase replaced is built anew before it is asked anything.
  void aReplacedStoreRebuildsThePage() {
    showAt(1000);
    // A QPointer becomes null when its object is deleted, so waiting for isNull() proves that the
    // old page is gone, not merely hidden.
    QPointer<QWidget> before = app()->homeScreen()->page();
    QVERIFY(before);
    _scope->reopen();
    QTRY_VERIFY(before.isNull());
    QVERIFY(app()->homeScreen()->page());
  }

  void menuButtonInEachLayout_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("narrow");
    QTest::newRow("wide") << 1000 << false;
    QTest::newRow("narrow") << 480 << true;
  }
  void menuButtonInEachLayout() {
    QFETCH(int, width);
    QFETCH(bool, narrow);
    showAt(width);
    QWidget* button = app()->mainMenuButton();
    QVERIFY(button);
    QCOMPARE(button->accessibleName(), QString("Main menu"));
    QTRY_VERIFY(button->isVisible());
    // The button sits in the header when narrow and in the sidebar when wide; the two checks
    // together rule out its being in both or in neither.
    QCOMPARE(app()->header()->isAncestorOf(button), narrow);
    QCOMPARE(app()->sidebar()->isAncestorOf(button), !narrow);
    // Only one "Main menu" button is visible at a time.
    int visible = 0;
    // The menu itself is left out by the cast, so that only buttons are counted even if the menu
    // bears the same name.
    for (auto* w : _root->findChildren<QWidget*>())
      if (w->accessibleName() == "Main menu" && w->isVisible() && !qobject_cast<QMenu*>(w)) ++visible;
    QCOMPARE(visible, 1);

    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_VERIFY(app()->mainMenu()->isVisible());
    // As shown, and as a screen reader hears them; each has a key of its own.
    QStringList items, heard;
    // A set drops repeated letters, so its size equals the number of items only if no two items
    // share a key.
    QSet<QChar> keys;
    for (QAction* a : app()->mainMenu()->actions()) {
      if (a->isSeparator()) continue;
      items << MainMenu::nameOf(a);
      keys << a->text().at(a->text().indexOf('&') + 1).toLower();
    }
    QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(app()->mainMenu());
    // Walks what assistive technology is given rather than the actions. Only children with the
    // role of a menu item are taken, which leaves out separators, as the loop above does.
    for (int i = 0; i < menu->childCount(); ++i)
      if (menu->child(i)->role() == QAccessible::MenuItem) heard << menu->child(i)->text(QAccessible::Name);
    const QStringList expected{QString::fromUtf8("Export…"),      QString::fromUtf8("Back up…"),
                               QString::fromUtf8("Restore from backup…"), QString::fromUtf8("Passphrase…"),
                               QString::fromUtf8("Print…"),       "Keyboard shortcuts",
                               "About Penwick"};
    QCOMPARE(items, expected);
    QCOMPARE(heard, expected);
    QCOMPARE(keys.size(), expected.size());
    QTest::keyClick(app()->mainMenu(), Qt::Key_Escape);
    QTRY_VERIFY(!app()->mainMenu()->isVisible());
  }

  void f10ClosesTheDrawerAndOpensTheMenu() {
    showAt(480);
    QTest::mouseClick(app()->header()->menuButton(), Qt::LeftButton);
    QTRY_VERIFY(app()->drawer()->isOpen());
    // Sent while the drawer is open: the menu must come up and the drawer must be gone, not lie
    // beneath it.
    QTest::keyClick(_root.get(), Qt::Key_F10);
    QTRY_VERIFY(app()->mainMenu()->isVisible());
    QVERIFY(!app()->drawer()->isVisible());
    // The first item is active as soon as the menu opens by key, so Enter or the arrows work
    // without a further step.
    QCOMPARE(MainMenu::nameOf(app()->mainMenu()->activeAction()), QString::fromUtf8("Export…"));
  }

  void exportWritesTheChosenFile_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("written");
    // Only the ending of the suggested name. It follows the button pressed, not the name the user
    // then gives.
    QTest::addColumn<QString>("suggested");
    QTest::newRow("csv") << "Export as CSV…" << "journal.csv" << "journal.csv" << ".csv";
    QTest::newRow("json") << "Export as JSON…" << "journal.json" << "journal.json" << ".json";
    QTest::newRow("no suffix") << "Export as CSV…" << "journal" << "journal.csv" << ".csv";
    // The missing suffix is filled in by the button's format: "journal" becomes journal.pdf here
    // and journal.csv in the row above.
    QTest::newRow("pdf") << "Export as PDF…" << "journal" << "journal.pdf" << ".pdf";
  }
  void exportWritesTheChosenFile() {
    QFETCH(QString, button);
    QFETCH(QString, name);
    QFETCH(QString, written);
    QFETCH(QString, suggested);
    showAt(1000);
    auto* dialog = choose<ExportDialog>(QString::fromUtf8("Export…"));
    QVERIFY(dialog);
    QPushButton* b = dialog->button(button);
    QVERIFY(b);
    _chosen = inData(name);
    QVERIFY(press(dialog, b));
    QCOMPARE(_suggested.last(), "penwick-journal-" + QDate::currentDate().toString(Qt::ISODate) + suggested);
    const QString path = inData(written);
    QCOMPARE(dialog->progress()->status()->text(), "Exported 3 notes to " + path);
    QVERIFY(!dialog->progress()->failed());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    // JSON is parsed back and its notes counted; for PDF and CSV only the start of the file is
    // checked, the PDF signature or the first column names.
    if (written.endsWith(".json"))
      QCOMPARE(parseJsonExport(data.toStdString()).size(), std::size_t(3));
    else if (written.endsWith(".pdf"))
      QVERIFY(data.startsWith("%PDF-"));
    else
      QVERIFY(data.startsWith("uuid,date,text,modifiedDate,"));
    // The button must be usable again after the work, so that a second export can follow in the
    // same dialog.
    QVERIFY(b->isEnabled());
  }

  void exportTakesTheChosenNotes() {
    // Notes on three days; the range keeps the middle one.
    NotesProvider& store = _scope->read();
    // The ids are copied out first because deleting notes changes the rows that would otherwise be
    // walked at the same time.
    std::vector<std::string> existing;
    for (const NoteSummary& n : store.rows()) existing.push_back(n.uuid);
    for (const auto& uuid : existing) store.deleteNote(uuid);
    const char* days[] = {"2023-03-01T10:00:00", "2023-03-02T10:00:00", "2023-03-03T10:00:00"};
    for (int i = 0; i < 3; ++i) {
      Note n{"note-" + std::to_string(i), {}, {}, "day " + std::to_string(i)};
      n.createdAt = n.updatedAt = *parseIsoDate(days[i]);
      // Stores the note with the id and times given here, which the range below depends on;
      // addNote, as used in init, is given neither.
      store.restoreNote(n);
    }
    showAt(1000);
    auto* dialog = choose<ExportDialog>(QString::fromUtf8("Export…"));
    QVERIFY(dialog);
    // Before anything is set, the range runs from the day of the oldest note to that of the
    // newest.
    QCOMPARE(dialog->firstDay()->date(), QDate(2023, 3, 1));
    QCOMPARE(dialog->lastDay()->date(), QDate(2023, 3, 3));
    QVERIFY(!dialog->openNote()->isEnabled());  // no note is open
    dialog->daysBetween()->setChecked(true);
    // Both ends belong to the range: from 2 March to 2 March still keeps one note, the one made
    // with i = 1, whose text is "day 1".
    dialog->firstDay()->setDate(QDate(2023, 3, 2));
    dialog->lastDay()->setDate(QDate(2023, 3, 2));
    std::vector<Note> chosen;
    // chosenNotes() returns a function that takes two callbacks. The first is handed a number,
    // ignored here; the second gets each note in turn, and its comma expression stores the note
    // and then returns true.
    dialog->chosenNotes()([](std::size_t) {}, [&chosen](const Note& n) { return chosen.push_back(n), true; });
    QCOMPARE(chosen.size(), std::size_t(1));
    QCOMPARE(chosen[0].text, std::string("day 1"));
    QCOMPARE(dialog->chosenCount(), std::size_t(1));

    // A range with nothing in it says so and writes nothing.
    dialog->firstDay()->setDate(QDate(2024, 1, 1));
    dialog->lastDay()->setDate(QDate(2024, 1, 2));
    _chosen = inData("none.csv");
    // press works here too because a refused export also emits workEnded. That the save dialog was
    // not asked shows the empty range is noticed before a file is chosen.
    QVERIFY(press(dialog, dialog->button(QString::fromUtf8("Export as CSV…"))));
    QVERIFY(dialog->progress()->failed());
    QVERIFY(_suggested.isEmpty());
    QVERIFY(!QFile::exists(_chosen));
  }

  // Printing goes through the same pages as the PDF; here the printer writes a file.
  void printSendsTheChosenNotesToThePrinter() {
    showAt(1000);
    auto* dialog = choose<ExportDialog>(QString::fromUtf8("Print…"));
    QVERIFY(dialog);
    QCOMPARE(dialog->accessibleName(), QString("Print"));
    // Printing uses the same dialog class as exporting, without the file formats; the missing
    // button comes back as null.
    QVERIFY(!dialog->button(QString::fromUtf8("Export as CSV…")));
    QVERIFY(dialog->mood()->isChecked());
    const QString out = inData("printed.pdf");
    int asked = 0;
    // Stands in for the print dialog: the first call answers null, as a cancel does, and the
    // second gives a printer that writes PDF to a file, so the test needs no real printer.
    fileChoosers::printer = [&](QWidget*) -> std::shared_ptr<QPrinter> {
      ++asked;
      if (asked == 1) return nullptr;  // cancelled
      auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
      printer->setOutputFormat(QPrinter::PdfFormat);
      printer->setOutputFileName(out);
      return printer;
    };
    QPushButton* print = dialog->button(QString::fromUtf8("Print…"));
    QVERIFY(print);
    // A plain click, since a cancelled print has no end to wait for. The chooser runs within the
    // click, so asked is already 1 on the next line.
    QTest::mouseClick(print, Qt::LeftButton);
    QCOMPARE(asked, 1);
    QVERIFY(!dialog->progress()->status()->isVisible());
    QVERIFY(press(dialog, print));
    QCOMPARE(dialog->progress()->status()->text(), QString("Sent 3 notes to the printer"));
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().startsWith("%PDF-"));
    // The pages hold the diary: as an export, the file is the owner's alone.
    QCOMPARE(file.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
  }

  void failuresAndCancelsAreShownAndChangeNothing() {
    showAt(1000);
    auto* dialog = choose<ExportDialog>(QString::fromUtf8("Export…"));
    QVERIFY(dialog);
    _chosen.clear();  // cancelled
    // Counts ends of work directly: a cancelled dialog must start nothing, and press would wait in
    // vain.
    QSignalSpy ended(dialog, &ExportDialog::workEnded);
    QTest::mouseClick(dialog->button(QString::fromUtf8("Export as CSV…")), Qt::LeftButton);
    QCOMPARE(ended.count(), 0);
    QVERIFY(!dialog->progress()->status()->isVisible());

    // The folder "missing" does not exist, so the file cannot be created and the export has to
    // report a failure.
    _chosen = inData("missing/journal.csv");
    QVERIFY(press(dialog, dialog->button(QString::fromUtf8("Export as CSV…"))));
    QVERIFY2(dialog->progress()->status()->text().startsWith("Export failed: "),
             qPrintable(dialog->progress()->status()->text()));
    QVERIFY(dialog->progress()->failed());
    QVERIFY(!QFile::exists(_chosen));
  }

  void backupMakesACopyThatOpens() {
    showAt(1000);
    auto* dialog = choose<BackupDialog>(QString::fromUtf8("Back up…"));
    QVERIFY(dialog);
    QCOMPARE(dialog->backupButton()->accessibleName(), QString::fromUtf8("Back up…"));
    _chosen = inData("copy");
    QVERIFY(press(dialog, dialog->backupButton()));
    const QString path = _chosen + ".sqlite";
    QCOMPARE(dialog->progress()->status()->text(), "Backed up 3 notes to " + path);
    // Masks out all but the read bits of group and others, so an empty result means that neither
    // may read the copy.
    QCOMPARE(QFile(path).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

    // The copy is a journal Penwick opens, with the same notes.
    testing::TempDataHome other;
    QDir().mkpath(QString::fromStdString(other.dataHome().string()) + "/penwick/Penwick.dev");
    QVERIFY(QFile::copy(path, QString::fromStdString(other.dataHome().string()) + "/penwick/Penwick.dev/default.sqlite"));
    // Given no path, the provider looks in the data home, which is now the second one. Being
    // immediate, it is asked isOpen without polling, unlike the store in init.
    NotesProvider restored(NotesProvider::immediate());
    QVERIFY(restored.isOpen());
    QCOMPARE(restored.rows().size(), std::size_t(3));
  }

  // What "Export…" writes, the import page reads back: every form, the same
  // counts, corrections and predictions as they were.
  void importPageTakesBackWhatExportWrote_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("name");
    // The text that follows the count in the import page's status. It is also used below to tell
    // the rows apart: empty means CSV, and " (Markdown)" means a folder is read.
    QTest::addColumn<QString>("form");
    QTest::newRow("json") << "Export as JSON…" << "journal.json" << " (Penwick JSON export)";
    QTest::newRow("csv") << "Export as CSV…" << "journal.csv" << "";
    QTest::newRow("markdown") << "Export as Markdown" << "journal" << " (Markdown)";
  }
  void importPageTakesBackWhatExportWrote() {
    QFETCH(QString, button);
    QFETCH(QString, name);
    QFETCH(QString, form);
    NotesProvider& store = _scope->read();
    const std::string corrected = store.rows()[0].uuid;
    // One note gets a corrected label before the export, so that the file has something beyond the
    // text to bring back.
    store.correctLabels(corrected, "fear", "NEGATIVE");
    showAt(1000);
    auto* dialog = choose<ExportDialog>(QString::fromUtf8("Export…"));
    QVERIFY(dialog);
    _chosen = inData(name);
    QVERIFY(press(dialog, dialog->button(button)));
    QVERIFY2(!dialog->progress()->failed(), qPrintable(dialog->progress()->status()->text()));
    dialog->close();

    // The correction is taken off again after the export. If it is there after the import, it can
    // only have come from the file.
    store.correctLabels(corrected, std::nullopt, std::nullopt);
    app()->sidebarController()->selectIndex(2);
    auto* page = qobject_cast<ImportScreen*>(app()->homeScreen()->page());
    QVERIFY(page);
    ImportScreen::chooseFile = [this](QWidget*) { return _chosen; };
    ImportScreen::chooseFolder = [this](QWidget*) { return _chosen; };
    QSignalSpy read(page, &ImportScreen::readFinished);
    // Markdown is exported as a folder and so goes through the folder chooser; both choosers
    // answer the same _chosen.
    QTest::mouseClick(form == " (Markdown)" ? page->folderButton() : page->selectButton(), Qt::LeftButton);
    QVERIFY(read.wait(5000));
    QCOMPARE(page->menu()->statusLabel()->text(), "3 entries ready to import" + form);
    QTest::mouseClick(page->menu()->importButton(), Qt::LeftButton);
    // The notes were never deleted, so all three are matched with those in the journal and
    // replaced, and none is added twice.
    QCOMPARE(page->menu()->statusLabel()->text(), QString("Imported 3 notes (0 new, 3 replaced)"));
    // CSV carries no labels; the other forms bring the correction back.
    const std::optional<Note> note = store.find(corrected);
    // For CSV the label stays empty, as it was left before the import; for JSON and Markdown it is
    // "fear" again.
    QCOMPARE(note->actualEmotionLabel, form.isEmpty() ? std::nullopt : std::optional<std::string>("fear"));
  }

  // With the window open and a note open in it: a daily backup comes back,
  // the journal as it was is kept, and the pages show the restored notes.
  void restoreBringsADailyBackupBack() {
    using namespace std::chrono;
    NotesProvider& store = _scope->read();
    const std::filesystem::path journal = store.databasePath();
    const std::filesystem::path folder = backupDir(journal.parent_path());
    // The backup is taken with three notes and given a fixed day. Two more notes follow, so the
    // journal holds 5 and the backup 3, and each count below tells which of them is in use.
    dailyBackup(journal, folder, 2026y / 3 / 1);
    for (int i = 0; i < 2; ++i) store.addNote();
    showAt(1000);
    app()->sidebarController()->selectIndex(1);
    auto* notes = qobject_cast<NotesScreen*>(app()->homeScreen()->page());
    QVERIFY(notes);
    // One of the two notes added after the backup. Restoring must remove it, and the open page
    // must let go of it.
    const std::string added = store.rows()[0].uuid;
    notes->openNote(added);
    QTRY_VERIFY(notes->selectedItem()->value());

    auto* dialog = choose<RestoreDialog>(QString::fromUtf8("Restore from backup…"));
    QVERIFY(dialog);
    QCOMPARE(dialog->backups()->count(), 1);
    const QString day = QString::fromStdString(formatDay(2026y / 3 / 1));
    QCOMPARE(dialog->backups()->item(0)->text(), day + QString::fromUtf8(" — 3 notes"));
    dialog->backups()->setCurrentRow(0);
    QVERIFY(press(dialog, dialog->restoreButton()));
    QCOMPARE(dialog->progress()->status()->text(), "Restored 3 notes from " + day);
    QVERIFY(!dialog->progress()->failed());
    // The window reads the restored notes behind it, as at a start.
    QTRY_COMPARE(store.rows().size(), std::size_t(3));
    QVERIFY(!store.find(added));
    QTRY_VERIFY(!notes->selectedItem()->value());
    // The replaced journal is set aside in the backup folder under a name of its own; its 5 notes
    // are the 3 from init and the 2 added here.
    const QStringList kept = QDir(QFile::decodeName(folder.c_str())).entryList({"default-before-restore-*"});
    QCOMPARE(kept.size(), 1);
    QCOMPARE(checkBackup(folder / kept[0].toStdString()), std::int64_t(5));
    // The journal as it was is listed after the daily backups: restoring it undoes the restore.
    QCOMPARE(dialog->backups()->count(), 2);
    QCOMPARE(dialog->backups()->item(1)->text(),
             "Before a restore on " +
                 QString::fromStdString(formatDay(localDay(describeBackup(folder / kept[0].toStdString()).written))) +
                 QString::fromUtf8(" — 5 notes"));
    dialog->backups()->setCurrentRow(1);
    QVERIFY(press(dialog, dialog->restoreButton()));
    // Only the first 15 characters are compared, which end at "note"; the rest of the message
    // names the day.
    QTRY_COMPARE(dialog->progress()->status()->text().left(15), QString("Restored 5 note"));
    QTRY_COMPARE(store.rows().size(), std::size_t(5));
    // The note that the first restore removed is back under the same id, so the second restore has
    // undone it.
    QTRY_VERIFY(store.find(added).has_value());
  }

  void restoreRefusesWhatIsNoSoundJournal_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("damaged") << "damaged" << "the backup is damaged";
    QTest::newRow("not a journal") << "text" << "the file is not a Penwick journal";
  }
  void restoreRefusesWhatIsNoSoundJournal() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    NotesProvider& store = _scope->read();
    const QString path = inData("chosen.sqlite");
    if (kind == "damaged") {
      backupDatabase(store.databasePath(), path.toStdString());
      QFile f(path);
      QVERIFY(f.open(QIODevice::ReadWrite));
      // Starts from a sound backup and overwrites 200 bytes from offset 4104 on. The SQLite header
      // at the start of the file stays whole, so the file still passes for a database and the
      // damage lies further in.
      f.seek(4096 + 8);
      f.write(QByteArray(200, '\xA5'));
    } else {
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly));
      // Plain text without SQLite's header, so this file is turned down for what it is and not for
      // damage.
      f.write("Dear diary, this is a letter and no journal at all, long enough for a header.\n");
    }
    showAt(1000);
    auto* dialog = choose<RestoreDialog>(QString::fromUtf8("Restore from backup…"));
    QVERIFY(dialog);
    // Holds the path by value, so the function does not depend on a local of this test.
    fileChoosers::openFile = [path](QWidget*, const QString&, const QString&, const QString&) { return path; };
    dialog->chooseButton()->click();
    // A file chosen by hand is put at the top of the list and selected, so the restore button acts
    // on it without another click.
    QCOMPARE(dialog->backups()->currentRow(), 0);
    QVERIFY2(dialog->backups()->item(0)->text().endsWith("cannot be read"), qPrintable(dialog->backups()->item(0)->text()));
    // An entry that cannot be read may still be tried; the reason is given then, in the status.
    QVERIFY(press(dialog, dialog->restoreButton()));
    QVERIFY(dialog->progress()->failed());
    QCOMPARE(dialog->progress()->status()->text(), "Not restored: " + reason + ". Nothing was changed.");
    QCOMPARE(store.rows().size(), std::size_t(3));
    QVERIFY(store.isOpen());
    // A restore keeps the replaced journal in this folder. That the folder does not exist shows
    // the refusal came before anything was set aside.
    QVERIFY(!QDir(QString::fromStdString(store.databasePath().parent_path().string()) + "/backups").exists());
  }

  // A backup locked with a passphrase the journal does not have: asked for,
  // a cancel refused plainly, a wrong one said in place, the right one restores.
  void restoreAsksForTheBackupsOwnPassphrase() {
    NotesProvider& store = _scope->read();
    const QString path = inData("locked.sqlite");
    backupDatabase(store.databasePath(), path.toStdString());
    // Only the copy is locked; the journal itself has no passphrase.
    setPassphrase(path.toStdString(), SecretBytes::copyOf("the backup's passphrase"), {1, 8192});
    // Locking the copy may leave its key in memory, and with that key the backup would open
    // without asking.
    forgetJournalKeys();
    // Makes 4 notes in the journal against 3 in the backup, so the counts show whether a restore
    // took place.
    store.addNote();
    showAt(1000);
    auto* dialog = choose<RestoreDialog>(QString::fromUtf8("Restore from backup…"));
    QVERIFY(dialog);
    fileChoosers::openFile = [path](QWidget*, const QString&, const QString&, const QString&) { return path; };
    dialog->chooseButton()->click();
    QVERIFY2(dialog->backups()->item(0)->text().endsWith("locked with another passphrase"),
             qPrintable(dialog->backups()->item(0)->text()));
    QSignalSpy ended(dialog, &RestoreDialog::workEnded);
    // Gives the passphrase dialog only while it is on screen. One that was closed may still be a
    // child of the restore dialog, and must not be taken for the next question.
    auto asked = [dialog]() -> SecretDialog* {
      auto* d = dialog->findChild<SecretDialog*>();
      return d && d->isVisible() ? d : nullptr;
    };

    // Clicked without press, which would wait for the end of the work while the work waits for an
    // answer to the dialog.
    dialog->restoreButton()->click();
    QTRY_VERIFY(asked());
    asked()->reject();
    // Turning the question down ends the work with a failure, and counts as the first end; the
    // attempt below brings the count to 2.
    QTRY_COMPARE(ended.size(), 1);
    QVERIFY(dialog->progress()->failed());
    QCOMPARE(dialog->progress()->status()->text(),
             QString("Not restored: the backup is locked with a passphrase this journal does not have. "
                     "Nothing was changed."));
    QCOMPARE(store.rows().size(), std::size_t(4));

    dialog->restoreButton()->click();
    QTRY_VERIFY(asked());
    SecretDialog* ask = asked();
    QCOMPARE(ask->field(0)->accessibleName(), QString("Passphrase of the backup"));
    ask->field(0)->setText("not the passphrase");
    ask->actionButton()->click();
    // A wrong passphrase does not end the attempt: the same dialog stays open with a message, and
    // its field is filled again.
    QTRY_COMPARE(ask->message()->text(), QString("That passphrase does not open the backup."));
    QVERIFY(ask->isVisible());
    ask->field(0)->setText("the backup's passphrase");
    ask->actionButton()->click();
    // Given more time than the default because the restore itself runs between the click and the
    // second end.
    QTRY_VERIFY_WITH_TIMEOUT(ended.size() == 2, 20000);
    const QString status = dialog->progress()->status()->text();
    QVERIFY2(!dialog->progress()->failed(), qPrintable(status));
    // The day of the backup stands between the two parts and is left unchecked, since it depends
    // on when the test runs.
    QVERIFY2(status.startsWith("Restored 3 notes from ") &&
                 status.endsWith(". The journal now opens with that backup's passphrase"),
             qPrintable(status));
    QTRY_COMPARE(store.rows().size(), std::size_t(3));
    // The passphrase came over with the backup, and the journal is already open with it, so the
    // user is not asked a second time.
    QCOMPARE(journalLock(store.databasePath()), JournalLock::Unlocked);
  }

  void helpItemsOpenTheirWindows() {
    showAt(1000);
    QTest::keyClick(_root.get(), Qt::Key_F10);
    QTRY_VERIFY(app()->mainMenu()->isVisible());
    // Triggered directly, and the window is then looked up by its type among the children of the
    // main window, without going through choose and openDialog().
    app()->mainMenu()->item("Keyboard shortcuts")->trigger();
    QTRY_VERIFY(_root->findChild<KeyboardShortcuts*>() && _root->findChild<KeyboardShortcuts*>()->isVisible());
    _root->findChild<KeyboardShortcuts*>()->close();
    auto* about = choose<QDialog>("About Penwick");
    QVERIFY(about);
    QCOMPARE(about->accessibleName(), QString("About Penwick"));
    // The button tells assistive technology its key as a description, apart from its name.
    QCOMPARE(app()->mainMenuButton()->accessibleDescription(), QString("F10"));
  }

  void dailyBackupRunsOnceTheStoreIsOpen() {
    DailyBackup daily(_scope.get());
    // The spy is attached after the backup object is built, so done has to come later, from the
    // event loop.
    QSignalSpy done(&daily, &DailyBackup::done);
    QVERIFY(done.wait(20000));
    const QString folder = QString::fromStdString(_home->dataHome().string()) + "/penwick/Penwick.dev/backups";
    const QStringList files = QDir(folder).entryList(QDir::Files);
    // Expects exactly one file, named after today, so an extra or leftover file fails the test as
    // well.
    QCOMPARE(files, QStringList{"default-" + QDate::currentDate().toString(Qt::ISODate) + ".sqlite"});
  }
};

// Supplies main() with the application object that widgets need. The .moc file is included after
// it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(MainMenuTest)
#include "main_menu_test.moc"
