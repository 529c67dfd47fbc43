// SPDX-License-Identifier: GPL-3.0-or-later
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <sstream>

#include "models/note_j.h"
#include "test_support.h"
#include "views/import_screen.h"

using namespace penwick;

namespace {

using penwick::testing::OutputCapture;

// What the page wrote: QtTest logs its own warnings to standard output too.
std::string pageOutput(OutputCapture& out) {
  std::string all = out.text(), kept;
  // Goes line by line: `end` is one past the newline, or the end of the text when the last line
  // has none. Kept lines keep their newline, so "QWARN : x\nImported\n" comes out as "Imported\n".
  for (std::size_t start = 0; start < all.size();) {
    std::size_t end = all.find('\n', start);
    end = end == std::string::npos ? all.size() : end + 1;
    if (all.compare(start, 6, "QWARN ") != 0) kept.append(all, start, end - start);
    start = end;
  }
  return kept;
}

QString fixture(const char* name) {
  return QString::fromStdString(penwick::testing::fixturePath(std::string("csv/") + name).string());
}

// Counts paint events of one widget.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  // Does not look at which object the event is for, so one counter must be installed on one widget
  // only. False lets the event through to it.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

}  // namespace

// Tests the page through its own buttons. make() builds it around `stored`, which stands in for
// the store, choose() answers the file dialog and waits for the read, and clickImport() runs the
// import. The small readers below return what a user would see.
class ImportScreenTest : public QObject {
  Q_OBJECT

  // Builds notes like the store does, so a bad row fails the same way.
  std::vector<std::string> stored;
  std::unique_ptr<ImportScreen> screen;
  QStringList chooserAnswers;

  // Can be called several times in a test: each call replaces the page but leaves `stored` as it
  // is, so a later page finds the earlier entries already there. The reference holds until the
  // next call.
  ImportScreen& make(ImportScreen::RowCallback onImportRow = nullptr) {
    if (!onImportRow)
      onImportRow = [this](const Dict& row, const std::vector<std::string>& columns) {
        // The note is built before anything is added, so a row that fails to convert leaves
        // nothing behind in `stored`.
        stored.push_back(NoteJ::fromListRow(row, columns).uuid);
      };
    // The last argument tells the page whether a uuid is already stored, which is how it can tell
    // new notes from replaced ones.
    screen = std::make_unique<ImportScreen>(onImportRow, nullptr, [this](const std::string& uuid) {
      return std::find(stored.begin(), stored.end(), uuid) != stored.end();
    });
    screen->resize(800, 600);
    screen->show();
    return *screen;
  }

  // Chooses `path` (or cancels with an empty one) and waits for the read.
  void choose(const QString& path, bool waitForRead = true) {
    chooserAnswers = {path};
    // Set up before the click, so the signal cannot be missed. A read that fails sends it too,
    // which lets the error tests wait in the same way.
    QSignalSpy read(screen.get(), &ImportScreen::readFinished);
    screen->selectButton()->click();
    // A cancelled choice starts no read, so there is nothing to wait for. When QVERIFY fails here
    // it returns from this helper only; the test is marked as failed but carries on.
    if (waitForRead && !path.isEmpty()) QVERIFY(read.wait(5000));
  }

  // click() does nothing on a disabled button, just as for a user. The import runs inside the
  // call, so results can be checked on the next line.
  void clickImport() { screen->menu()->importButton()->click(); }
  int barValue() const { return screen->menu()->progressBar()->value(); }
  int barMax() const { return screen->menu()->progressBar()->maximum(); }
  bool importEnabled() const { return screen->menu()->importButton()->isEnabled(); }
  // Text in a hidden label counts as none, because the user does not see it. This relies on make()
  // having shown the page.
  QString statusText() const {
    QLabel* label = screen->menu()->statusLabel();
    return label->isVisible() ? label->text() : QString();
  }
  QString errorText() const {
    QLabel* label = screen->menu()->errorLabel();
    return label->isVisible() ? label->text() : QString();
  }

 private slots:
  // Runs before each test. `chooseFile` is static and takes the place of the file dialog; each
  // answer is used once, and with none left the dialog counts as cancelled.
  void init() {
    stored.clear();
    ImportScreen::chooseFile = [this](QWidget*) { return chooserAnswers.isEmpty() ? QString() : chooserAnswers.takeFirst(); };
  }
  // Runs after each test, failed ones included, so no page is carried over into the next.
  void cleanup() { screen.reset(); }

  void startsWithHeadingAndButtonOnly() {
    make();
    QCOMPARE(screen->heading()->text(), QString("Select a file"));
    QCOMPARE(screen->heading()->font().pixelSize(), 20);
    QCOMPARE(screen->selectButton()->text(), QString("Select DayOne CSV"));
    QVERIFY(!screen->menu()->isVisible());
    // Searches the whole page, hidden widgets included, so the buttons of the menu that is not
    // showing yet need names as well.
    for (QWidget* w : screen->findChildren<QWidget*>())
      if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QProgressBar*>(w))
        QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
    QCOMPARE(screen->menu()->progressBar()->accessibleName(), QString("Import progress"));
    QCOMPARE(screen->menu()->progressBar()->height(), 20);
  }

  void cancellingTheChooserChangesNothing() {
    make();
    choose("");
    QCOMPARE(screen->heading()->text(), QString("Select a file"));
    QVERIFY(!screen->menu()->isVisible());
    choose(fixture("three_rows.csv"));
    // Cancelling after a file was chosen must keep that file: its heading, its menu and its three
    // rows.
    choose("");
    QCOMPARE(screen->heading()->text(), "Selected " + fixture("three_rows.csv"));
    QVERIFY(screen->menu()->isVisible());
    QCOMPARE(screen->csvData()->size(), 3u);
  }

  void headingNamesTheFileBeforeItIsRead() {
    make();
    // A name with markup in it, to show that the heading prints the characters as they are. No
    // such file is needed, as the test does not wait for the read.
    QString odd = "<b>not bold</b>.csv";
    choose(odd, false);
    QCOMPARE(screen->heading()->text(), "Selected " + odd);
    QCOMPARE(screen->heading()->textFormat(), Qt::PlainText);
    QVERIFY(screen->menu()->isVisible());
    QVERIFY(!screen->csvData());
    // Nothing read yet: Import cannot be pressed.
    QVERIFY(!importEnabled());
    clickImport();
    QVERIFY(stored.empty());
  }

  void importWaitsForTheReadAndSaysHowManyEntries() {
    make();
    choose(fixture("three_rows.csv"), false);
    QVERIFY(!importEnabled());
    // One spy serves both files, because each wait() looks for a signal sent after it was called.
    QSignalSpy read(screen.get(), &ImportScreen::readFinished);
    QVERIFY(read.wait(5000));
    QVERIFY(importEnabled());
    QCOMPARE(statusText(), QString("3 entries ready to import"));
    // Another file chosen: nothing can be imported until it is read.
    choose(fixture("same_uuid_twice.csv"), false);
    QVERIFY(!importEnabled());
    QVERIFY(!screen->csvData());
    QVERIFY(read.wait(5000));
    QCOMPARE(statusText(), QString("2 entries ready to import"));
  }

  void importsEveryRowInOrderAndEndsFull() {
    make();
    choose(fixture("three_rows.csv"));
    OutputCapture out;
    clickImport();
    QCOMPARE(stored, (std::vector<std::string>{"n1", "n2", "n3"}));
    QCOMPARE(barValue(), barMax());
    QCOMPARE(screen->progress(), 1.0);
    QCOMPARE(pageOutput(out), std::string("Imported\n"));
    QVERIFY(errorText().isEmpty());

    QCOMPARE(statusText(), QString("Imported 3 notes (3 new, 0 replaced)"));

    // A second press stores the same rows again, counted from zero.
    int barAtFirstRow = -1;
    // A new page, but `stored` still holds n1 to n3 from the first, so every row it imports counts
    // as a replacement.
    make([&](const Dict& row, const std::vector<std::string>& columns) {
      if (barAtFirstRow < 0) barAtFirstRow = barValue();
      stored.push_back(NoteJ::fromListRow(row, columns).uuid);
    });
    choose(fixture("three_rows.csv"));
    clickImport();
    clickImport();
    QCOMPARE(barAtFirstRow, 0);
    QCOMPARE(stored.size(), 9u);
    QCOMPARE(screen->progress(), 1.0);
    QCOMPARE(barValue(), barMax());
    QCOMPARE(statusText(), QString("Imported 3 notes (0 new, 3 replaced)"));
    // The capture covers both pages, and each finished import writes one line.
    QCOMPARE(pageOutput(out), std::string("Imported\nImported\nImported\n"));
  }

  void emptyFilesImportNothingAndHeaderOnlyFilesAreRefused() {
    make();
    choose(fixture("empty.csv"));
    // A file with nothing in it is read without error and gives zero rows. Importing it is allowed
    // and reports its end, while the bar stays at 0.
    QVERIFY(screen->csvData());
    OutputCapture out;
    clickImport();
    QVERIFY(stored.empty());
    QCOMPARE(pageOutput(out), std::string("Imported\n"));
    QCOMPARE(barValue(), 0);

    // Something in the file and no row in it: said so, nothing to import.
    make();
    choose(fixture("header_only.csv"));
    QVERIFY(!screen->csvData());
    QVERIFY(!importEnabled());
    QVERIFY2(errorText().endsWith("it has no rows to import, only a header line"), qPrintable(errorText()));
  }

  // A uuid that several rows share is said with their lines once imported.
  void sharedUuidsAreReportedWithTheirLines() {
    make();
    choose(fixture("same_uuid_twice.csv"));
    clickImport();
    QCOMPARE(statusText(),
             QString("Imported 2 notes (1 new, 1 replaced); 2 rows share the uuid d1 on lines 2 and 3; the later one "
                     "was kept"));
  }

  void failingRowStopsTheImportAndSaysWhy() {
    make();
    choose(fixture("failing_row.csv"));
    OutputCapture out;
    clickImport();
    // The rows before the bad one stay stored; a failure stops the import but takes nothing back.
    QCOMPARE(stored, (std::vector<std::string>{"f1", "f2"}));
    // Two of five rows are done, which is 0.4 and shows as 400 on the bar. The failed row is not
    // counted.
    QCOMPARE(screen->progress(), 2.0 / 5.0);
    QCOMPARE(barValue(), 400);
    QCOMPARE(errorText(), QString("Row 3: \"2023-13-45\" in column \"date\" is not a valid date (line 4)"));
    QCOMPARE(pageOutput(out), std::string());
  }

  void unreadableFileSaysWhyAndClearsWhatWasReadBefore() {
    make();
    choose(fixture("three_rows.csv"));
    QTemporaryDir dir;
    QString latin1 = dir.filePath("latin1.csv");
    // The byte E9 is an accented e in Latin-1. In UTF-8 it would have to be followed by
    // continuation bytes, and the comma after it is not one. The file is written in binary mode so
    // that the byte arrives unchanged.
    std::ofstream(latin1.toStdString(), std::ios::binary) << "uuid,date,text,modifiedDate\nx,2024-01-01,caf\xE9,2024-01-01\n";
    choose(latin1);
    QCOMPARE(screen->heading()->text(), "Selected " + latin1);
    QVERIFY2(errorText().contains("not valid UTF-8"), qPrintable(errorText()));
    QVERIFY(errorText().contains(latin1));
    // The rows of the file read before are gone: nothing is imported under the new name.
    QVERIFY(!screen->csvData());
    QVERIFY(!importEnabled());
    QCOMPARE(statusText(), QString());
    clickImport();
    QVERIFY(stored.empty());

    choose(dir.filePath("missing.csv"));
    QVERIFY2(errorText().contains("No such file or directory"), qPrintable(errorText()));
  }

  void filesThatCannotBeImportedAreRefusedAtOnce() {
    QTemporaryDir dir;
    // Opening a pipe that nobody writes to would block, so the page has to look at the kind of
    // file before it reads.
    const QString fifo = dir.filePath("pipe.csv");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString open = dir.filePath("open.csv");
    std::ofstream(open.toStdString()) << "uuid,date,text,modifiedDate\na,2024-01-01,\"ok\",2024-01-01\n"
                                      << "b,2024-01-01,\"never closed,2024-01-01\nc,2024-01-01,x,2024-01-01\n";
    // Kept out of the list below because it can be read without error; the empty uuid is found
    // only when its row is imported.
    const QString noUuid = dir.filePath("no_uuid.csv");
    std::ofstream(noUuid.toStdString()) << "uuid,date,text,modifiedDate\n,2024-01-01,a,2024-01-01\n";
    const struct {
      QString path;
      const char* error;
    } cases[] = {
        {fifo, "it is a pipe, not a file"},
        {dir.path(), "it is a folder, not a file"},
        {"/dev/zero", "it is a device, not a file"},
        {open, "a quoted field opens on line 3 and is never closed"},
    };
    for (const auto& c : cases) {
      // A new page for each case, so an error left by the one before cannot pass for this one.
      make();
      choose(c.path);
      QVERIFY2(errorText().contains(c.error), qPrintable(errorText()));
      QVERIFY(!importEnabled());
    }
    make();
    choose(noUuid);
    clickImport();
    QVERIFY(stored.empty());
    QCOMPARE(errorText(), QString("Row 1: column \"uuid\" is empty (line 2)"));
    QCOMPARE(barValue(), 0);
  }

  void unreadableFirstFileLeavesNothingToImport() {
    make();
    QTemporaryDir dir;
    QString shortRecord = dir.filePath("short.csv");
    std::ofstream(shortRecord.toStdString()) << "uuid,date,text,modifiedDate\na,2024-01-01,t,2024-01-01\n\n";
    choose(shortRecord);
    QVERIFY2(errorText().contains("line 3 has 1 field"), qPrintable(errorText()));
    clickImport();
    QVERIFY(stored.empty());
    // Pressing Import with nothing read must not clear the reason either.
    QVERIFY(errorText().contains("line 3 has 1 field"));
  }

  void anotherFileKeepsTheBarUntilItsImport() {
    make();
    choose(fixture("failing_row.csv"));
    clickImport();
    QCOMPARE(barValue(), 400);
    choose(fixture("three_rows.csv"));
    // Choosing a file clears the error and sets the row counts for the new one, but the bar stays
    // where the last import left it until the next one starts.
    QCOMPARE(barValue(), 400);
    QVERIFY(errorText().isEmpty());
    QCOMPARE(screen->importer().totalRows(), 3);
    QCOMPARE(screen->importer().importedRows(), 0);
    clickImport();
    QCOMPARE(barValue(), barMax());
  }

  void barRepaintsDuringALongImport() {
    QTemporaryDir dir;
    QString path = dir.filePath("long.csv");
    {
      // The block closes the file, so all 3000 rows are written before the page reads it.
      std::ofstream f(path.toStdString());
      f << "uuid,date,text,modifiedDate\n";
      for (int i = 0; i < 3000; ++i) f << "id" << i << ",2024-01-01,\"entry " << i << "\",2024-01-01\n";
    }
    PaintCounter counter;
    int paintsBefore = 0, paintsMidway = 0;
    // Stores nothing and only notes how many paints had happened at row 1 and at row 1500. The
    // import runs inside the click, so paints between the two can only come from the page letting
    // the bar repaint as it goes.
    make([&](const Dict& row, const std::vector<std::string>&) {
      const auto& uuid = std::get<std::string>(*find(row, "uuid"));
      if (uuid == "id1") paintsBefore = counter.paints;
      if (uuid == "id1500") paintsMidway = counter.paints;
    });
    QVERIFY(QTest::qWaitForWindowExposed(screen.get()));
    choose(path);
    QProgressBar* bar = screen->menu()->progressBar();
    QTest::qWait(50);  // let the first paint of the action row pass
    bar->installEventFilter(&counter);
    OutputCapture out;
    clickImport();
    // Compares two readings taken during the import, so paints before the first row or at the end
    // do not count.
    QVERIFY2(paintsMidway - paintsBefore >= 5, qPrintable(QString::number(paintsMidway - paintsBefore)));
    QCOMPARE(bar->value(), bar->maximum());
  }

  void leavingThePageStartsAfresh() {
    make();
    choose(fixture("three_rows.csv"));
    clickImport();
    make();  // the shell makes a new page when the user comes back
    QCOMPARE(screen->heading()->text(), QString("Select a file"));
    QVERIFY(!screen->menu()->isVisible());
    QCOMPARE(screen->progress(), 0.0);
    QVERIFY(!screen->csvData());
  }

  void pageClosedDuringAReadIsLeftAlone() {
    make();
    chooserAnswers = {fixture("three_rows.csv")};
    screen->selectButton()->click();
    // Destroyed with its read still under way. The test passes if the late answer does no harm, so
    // there is nothing to compare after the wait.
    screen.reset();
    QTest::qWait(200);  // the read's answer must find no page to write to
  }
};

// Supplies main() with a QApplication, which the widgets need.
QTEST_MAIN(ImportScreenTest)
#include "import_screen_test.moc"
