// SPDX-License-Identifier: GPL-3.0-or-later
// The window and a journal with a passphrase: the lock page first, a wrong
// passphrase said and waited for, the recovery code, the passphrase set,
// changed and removed from the main menu, the lock after idle time, and an
// export that says it is plain text.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <filesystem>
#include <functional>
#include <regex>

#include "app.h"
#include "base/debouncer.h"
#include "base/paths.h"
#include "components/menu/export_dialog.h"
#include "components/menu/main_menu.h"
#include "components/menu/menu_actions.h"
#include "components/menu/passphrase_dialog.h"
#include "journal_files/journal_export.h"
#include "components/menu/passphrase_actions.h"
#include "components/shell/journal_progress_page.h"
#include "components/shell/recovery_code_dialog.h"
#include "components/shell/secret_dialog.h"
#include "crypto/recovery_code.h"
#include "idle_lock.h"
#include "penwick.h"
#include "provider/journal_passphrase.h"
#include "store_scope.h"
#include "test_support.h"
#include "views/home_screen.h"
#include "views/lock_screen.h"

using namespace penwick;
namespace fs = std::filesystem;

namespace {

// Used both for the journals locked directly here and, through Penwick::newSecretCost, for
// passphrases set in the window.
const KdfParams kCheap{1, 8192};

SecretBytes secret(const char* text) { return SecretBytes::copyOf(text); }

// A function and not a constant, because dataDir() has to be asked after a test has set up its
// TempDataHome.
fs::path journal() { return dataDir() / "default.sqlite"; }

// A journal holding `notes` notes, locked with `passphrase` (unless empty) and its key forgotten.
void makeJournal(int notes, const char* passphrase) {
  {
    // The inner block closes the store before the passphrase is set on the same file.
    NotesProvider store(NotesProvider::immediate());
    for (int i = 0; i < notes; ++i) {
      Note n = store.addNote();
      n.text = "note " + std::to_string(i);
      store.updateNote(n);
    }
  }
  if (*passphrase) setPassphrase(journal(), secret(passphrase), kCheap);
  // Setting a passphrase leaves the journal unlocked for this process; forgetting the key puts it
  // in the state of a fresh start, where the lock page is needed.
  forgetJournalKeys();
}

// Does `act` to the next modal dialog of type D as soon as it shows.
template <typename D>
void whenShown(std::function<void(D*)> act) {
  // Polls every 20 ms. It has to be set up before the click that opens the dialog, because a modal
  // dialog runs its own event loop and the test's next lines may not run until it closes.
  auto* timer = new QTimer(qApp);
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    // Any other modal widget gives null here, and the timer goes on waiting.
    auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible()) return;
    // Stopped before act runs: act may itself wait in the event loop, and a timer still ticking
    // would then start it a second time on the same dialog.
    timer->stop();
    timer->deleteLater();
    act(dialog);
  });
  timer->start();
}

// Puts the texts into the fields in order, replacing what is there, and presses the action button.
// The button is checked first, since a click on a disabled one would do nothing.
void fill(SecretDialog* dialog, std::initializer_list<const char*> texts) {
  int i = 0;
  for (const char* text : texts) dialog->field(i++)->setText(text);
  QVERIFY(dialog->actionButton()->isEnabled());
  QTest::mouseClick(dialog->actionButton(), Qt::LeftButton);
}

// Asked afresh on each call. The tests meet three states: Plain without a passphrase, Locked when
// the key is not held, Unlocked when it is.
JournalLock lockState() { return journalLock(journal()); }

}  // namespace

class PassphraseTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs before each test. Messages the window would show to the user are collected in _told
  // instead, so nothing waits for a click and a test can look for the words.
  void init() {
    Penwick::newSecretCost = kCheap;
    Penwick::tell = [this](QWidget*, const QString&, const QString& text) { _told << text; };
    _told.clear();
  }
  // Keys outlive the windows and stores of a test, so they are dropped here before the next one
  // starts.
  void cleanup() { forgetJournalKeys(); }

  void aLockedJournalOpensOnlyWithItsPassphraseAndWrongTriesWaitLonger() {
    // Declared first and so destroyed last, after the window and the store that use files in it.
    testing::TempDataHome home;
    makeJournal(2, "the right passphrase");
    StoreScope scope;
    Penwick root(StartupValues{}, &scope);
    root.show();
    QVERIFY(QTest::qWaitForWindowExposed(&root));
    LockScreen* lock = root.lockScreen();
    QVERIFY(lock && lock->isVisible());
    QVERIFY(!root.app());
    QCOMPARE(lock->passphraseField()->accessibleName(), QString("Passphrase"));
    QCOMPARE(lock->unlockButton()->accessibleName(), QString("Unlock"));
    QCOMPARE(lock->recoveryButton()->accessibleName(), QString::fromUtf8("Use recovery code…"));
    QCOMPARE(lock->passphraseField()->echoMode(), QLineEdit::Password);
    QVERIFY(!lock->unlockButton()->isEnabled());

    // The wait grows with each failure: "1 second" after the first wrong passphrase, "2 seconds"
    // after the second.
    for (int failure = 1; failure <= 2; ++failure) {
      QTest::keyClicks(lock->passphraseField(), "a wrong passphrase");
      QTest::keyClick(lock->passphraseField(), Qt::Key_Return);
      QTRY_VERIFY(lock->message()->text().startsWith("That passphrase does not open this journal."));
      QCOMPARE(lock->message()->text(), QString("That passphrase does not open this journal. Try again in %1 second%2.")
                                            .arg(failure)
                                            .arg(failure == 1 ? "" : "s"));
      QVERIFY(lock->passphraseField()->text().isEmpty());
      // An empty field disables the button too, as checked above. With a character typed, only the
      // wait can be what holds it back.
      QTest::keyClicks(lock->passphraseField(), "x");
      QVERIFY(!lock->unlockButton()->isEnabled());
      QTRY_VERIFY_WITH_TIMEOUT(lock->unlockButton()->isEnabled(), 5000);
      // Takes the "x" out again, or it would become the first letter of the next passphrase.
      lock->passphraseField()->clear();
    }
    QVERIFY(!root.app());
    QCOMPARE(lockState(), JournalLock::Locked);

    QTest::keyClicks(lock->passphraseField(), "the right passphrase");
    QTest::mouseClick(lock->unlockButton(), Qt::LeftButton);
    QTRY_VERIFY(root.app());
    // The pages appear before the notes are read, so the rows are counted only once loading has
    // ended.
    QTRY_VERIFY(!scope.read().isLoading());
    QCOMPARE(scope.read().rows().size(), 2u);
    QCOMPARE(lockState(), JournalLock::Unlocked);
  }

  void thePagesWaitForTheModelsWhenTheJournalOpensFirst() {
    testing::TempDataHome home;
    makeJournal(1, "the right passphrase");
    StoreScope scope;
    // Built without startup values, which are handed over later; until then the window has no
    // pages to show, even with the journal open.
    Penwick root(&scope);
    root.show();
    QVERIFY(root.lockScreen());
    QTest::keyClicks(root.lockScreen()->passphraseField(), "the right passphrase");
    QTest::keyClick(root.lockScreen()->passphraseField(), Qt::Key_Return);
    // The passphrase has been accepted, and the lock page stays up with this message in place of
    // the pages.
    QTRY_COMPARE(root.lockScreen()->message()->text(), QString::fromUtf8("Opening the journal…"));
    QVERIFY(!root.app());
    root.setStartupValues(StartupValues{});
    // Checked without waiting: setStartupValues builds the pages before it returns.
    QVERIFY(root.app());
  }

  void theRecoveryCodeOpensTheJournalWithANewPassphrase() {
    testing::TempDataHome home;
    { NotesProvider store(NotesProvider::immediate()); }
    // The recovery code is handed out here as the result of setting the passphrase, so it is kept
    // for use in the dialog.
    const SecretBytes code = setPassphrase(journal(), secret("forgotten passphrase"), kCheap);
    forgetJournalKeys();
    StoreScope scope;
    Penwick root(StartupValues{}, &scope);
    root.show();
    QVERIFY(root.lockScreen());

    // A wrong code first: said in the dialog, which stays open.
    whenShown<SecretDialog>([&code](SecretDialog* d) {
      QCOMPARE(d->field(0)->accessibleName(), QString("Recovery code"));
      QCOMPARE(d->field(0)->echoMode(), QLineEdit::Normal);
      // This code has the right form, 24 permitted characters in groups of four, so it is turned
      // down by the journal and not for how it is written.
      fill(d, {"AAAA-AAAA-AAAA-AAAA-AAAA-AAAA", "a brand new passphrase", "a brand new passphrase"});
      QTRY_VERIFY(d->message()->text().contains("does not open"));
      QVERIFY(d->isVisible());
      // A copy in a std::string, because fill needs text that ends in a null and stays alive
      // during the call.
      const std::string typed(code.view());
      // Typed without dashes this time; the dialog takes a code either way.
      fill(d, {typed.c_str(), "a brand new passphrase", "a brand new passphrase"});
    });
    QTest::mouseClick(root.lockScreen()->recoveryButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(root.app(), 10000);
    forgetJournalKeys();
    // The new passphrase replaces the old one, which no longer opens the journal.
    QVERIFY_THROWS_EXCEPTION(WrongSecret, unlockJournal(journal(), secret("forgotten passphrase")));
    unlockJournal(journal(), secret("a brand new passphrase"));
  }

  // One journal goes through all the steps in order, from plain to locked, changed and plain
  // again, so each step relies on the state the one before left behind.
  void thePassphraseIsSetChangedAndRemovedFromTheMainMenu() {
    testing::TempDataHome home;
    makeJournal(3, "");
    StoreScope scope;
    Penwick root(StartupValues{}, &scope);
    root.show();
    QVERIFY(root.app());
    // The main menu's "Passphrase…"; each action closes the dialog for its own.
    auto openPassphrase = [&root]() -> PassphraseActions* {
      // While the journal is being worked on the window has no app, and the dialog may not be open
      // yet. Returning null in both cases lets QTRY_VERIFY call this again until the dialog is
      // there.
      if (!root.app()) return nullptr;
      root.app()->mainMenu()->item(QString::fromUtf8("Passphrase…"))->trigger();
      QCoreApplication::processEvents();  // the item's action is queued
      auto* dialog = qobject_cast<PassphraseDialog*>(root.app()->menuActions()->openDialog());
      return dialog ? dialog->actions() : nullptr;
    };
    PassphraseActions* actions = nullptr;
    QTRY_VERIFY((actions = openPassphrase()) && actions->isVisible());
    QCOMPARE(actions->lockButton()->accessibleName(), QString::fromUtf8("Lock with a passphrase…"));
    QVERIFY(actions->lockButton()->isVisible() && !actions->changeButton()->isVisible());

    // Lock: a short passphrase is refused in place, then the recovery code is shown once.
    std::string shown;
    bool overProgress = false;  // the code's dialog drawn over the words of the finished work
    // Stands in for the dialog that shows the code: it keeps the code, and at that very moment
    // looks for a progress page still visible behind it.
    RecoveryCodeDialog::present = [&](QWidget*, const SecretBytes& code) {
      shown = std::string(code.view());
      for (auto* page : root.findChildren<JournalProgressPage*>()) overProgress |= page->isVisible();
    };
    // "short" has 5 characters of the 8 needed, so the button stays disabled and the dialog stays
    // open. The same dialog then accepts a longer passphrase.
    whenShown<SecretDialog>([](SecretDialog* d) {
      d->field(0)->setText("short");
      QVERIFY(!d->actionButton()->isEnabled());
      QCOMPARE(d->message()->text(), QString("A passphrase needs at least 8 characters."));
      d->field(1)->setText("a good passphrase");
      fill(d, {"a good passphrase", "a good passphrase"});
    });
    QTest::mouseClick(actions->lockButton(), Qt::LeftButton);
    // The app is gone while the file is being locked, so both the code and the return of the pages
    // are waited for.
    QTRY_VERIFY_WITH_TIMEOUT(!shown.empty() && root.app(), 20000);
    QVERIFY(std::regex_match(shown, std::regex("[2-9A-HJ-NP-Z]{24}")));
    QVERIFY(!overProgress);
    // The user who has just set the passphrase is not asked for it; the key is already held.
    QCOMPARE(lockState(), JournalLock::Unlocked);
    QTRY_VERIFY(!scope.read().isLoading());
    QCOMPARE(scope.read().rows().size(), 3u);
    QTRY_VERIFY((actions = openPassphrase()) && actions->changeButton()->isVisible());
    QCOMPARE(actions->changeButton()->accessibleName(), QString::fromUtf8("Change passphrase…"));
    QCOMPARE(actions->removeButton()->accessibleName(), QString::fromUtf8("Remove passphrase…"));
    QVERIFY(!actions->lockButton()->isVisible());
    // The idle time chosen in the dialog reaches the window.
    QTest::keyClick(actions->autoLockChoice(), Qt::Key_Down);
    // One press of Down moves from the first choice to the second, hence index 1.
    QCOMPARE(root.autoLockMinutes(), PassphraseActions::autoLockMinutes()[1]);

    // Change: the current passphrase is checked first.
    whenShown<SecretDialog>([](SecretDialog* d) {
      // The wrong passphrase leaves the dialog open with its message, so the same dialog can be
      // filled again.
      fill(d, {"not the passphrase", "another good one", "another good one"});
      QTRY_VERIFY(d->message()->text().contains("does not open"));
      fill(d, {"a good passphrase", "another good one", "another good one"});
    });
    QTest::mouseClick(actions->changeButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(_told.contains("The passphrase is changed."), 10000);
    // The passphrase is checked even though the journal is unlocked already, so the old one fails
    // here.
    QVERIFY_THROWS_EXCEPTION(WrongSecret, unlockJournal(journal(), secret("a good passphrase")));

    // Remove: the journal is plain again, with every note.
    QTRY_VERIFY((actions = openPassphrase()) && actions->removeButton()->isVisible());
    whenShown<SecretDialog>([](SecretDialog* d) { fill(d, {"another good one"}); });
    QTest::mouseClick(actions->removeButton(), Qt::LeftButton);
    // Plain alone is not enough: the pages must be back as well before the rows can be read.
    QTRY_VERIFY_WITH_TIMEOUT(lockState() == JournalLock::Plain && root.app(), 10000);
    QTRY_VERIFY(!scope.read().isLoading());
    QCOMPARE(scope.read().rows().size(), 3u);
    // Only the change is reported through Penwick::tell; setting and removing the passphrase add
    // no message.
    QVERIFY(_told.size() == 1);
  }

  void anIdleWindowWritesWhatWaitsThenLocks() {
    testing::TempDataHome home;
    makeJournal(1, "the right passphrase");
    // Unlocked beforehand, so the window opens straight to its pages.
    unlockJournal(journal(), secret("the right passphrase"));
    StoreScope scope;
    Penwick root(StartupValues{}, &scope);
    root.show();
    QVERIFY(root.app());
    QTRY_VERIFY(!scope.read().isLoading());
    // Text typed a moment ago, still waiting in the editor's delay.
    Note typed = *scope.read().find(scope.read().rows()[0].uuid);
    typed.text = "typed just before the lock";
    // A minute is far longer than this test runs. The text can reach the journal only if locking
    // makes waiting delays run at once.
    Debouncer delay(60'000);
    delay.run([&scope, typed] { scope.saves().save(typed); });

    // A short idle time, so the lock comes well within the five seconds allowed below.
    root.findChild<IdleLock*>()->setInterval(300);
    QTRY_VERIFY_WITH_TIMEOUT(root.lockScreen() && root.lockScreen()->isVisible(), 5000);
    QVERIFY(!root.app());
    QCOMPARE(lockState(), JournalLock::Locked);
    // The store must be closed along with the lock, or the notes would stay readable in memory
    // behind the lock page.
    QVERIFY(!scope.hasStore());
    unlockJournal(journal(), secret("the right passphrase"));
    // A new store reads the file again, which proves that the text was written before the key was
    // forgotten.
    NotesProvider store(NotesProvider::immediate());
    QCOMPARE(store.find(store.rows()[0].uuid)->text, std::string("typed just before the lock"));
  }

  void anExportOfALockedJournalSaysItIsPlainText() {
    testing::TempDataHome home;
    // Both rounds share one data home: the second adds a note to the plain journal of the first
    // and then locks it.
    for (const char* passphrase : {"", "the right passphrase"}) {
      makeJournal(1, passphrase);
      if (*passphrase) unlockJournal(journal(), secret(passphrase));
      JournalAccess access;
      access.database = [] { return journal(); };
      ExportDialog dialog(access, ExportDialog::Mode::Export);
      // The warning exists only for a journal with a passphrase; for a plain one the pointer is
      // null.
      QCOMPARE(dialog.plainWarning() != nullptr, *passphrase != 0);
      if (dialog.plainWarning()) {
        QVERIFY(dialog.plainWarning()->text().contains("an export is not"));
        QCOMPARE(dialog.plainWarning()->accessibleName(), dialog.plainWarning()->text());
      }
      // Printing gives no such warning, with or without a passphrase.
      ExportDialog print(access, ExportDialog::Mode::Print);
      QVERIFY(!print.plainWarning());
    }
  }

  void everyControlOfThePassphraseWidgetsHasAName() {
    testing::TempDataHome home;
    makeJournal(0, "the right passphrase");
    const SecretBytes code = crypto::newRecoveryCode();
    SecretDialog dialog("Change passphrase", "Why.",
                        {{"Current passphrase", SecretDialog::Kind::Current},
                         {"New passphrase", SecretDialog::Kind::New},
                         {"Repeat the new passphrase", SecretDialog::Kind::Repeat}},
                        "Change passphrase");
    RecoveryCodeDialog codeDialog(code);
    LockScreen lock(journal());
    PassphraseActions actions(journal());
    // None of these is shown; the names must be there from construction on.
    for (QWidget* top : std::initializer_list<QWidget*>{&dialog, &codeDialog, &lock, &actions}) {
      for (QWidget* w : top->findChildren<QWidget*>()) {
        const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                             qobject_cast<QComboBox*>(w);
        // Skips the inner parts of a control, such as the line edit within a combo box or a button
        // within a line edit, since the control around them carries the name.
        if (control && !qobject_cast<QLineEdit*>(w->parentWidget()) && !qobject_cast<QComboBox*>(w->parentWidget()))
          QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(top->objectName() + " " + w->metaObject()->className()));
      }
    }
    QCOMPARE(codeDialog.writtenDownButton()->accessibleName(), QString("I have written it down"));
    // The code itself has no dashes; the dialog adds them for reading and copying by hand.
    QVERIFY(codeDialog.codeLabel()->text().contains('-'));
  }

 private:
  // Texts given to Penwick::tell during the current test, oldest first; emptied by init.
  QStringList _told;
};

QTEST_MAIN(PassphraseTest)
#include "passphrase_test.moc"
