// SPDX-License-Identifier: GPL-3.0-or-later
#include "penwick.h"

#include <QAbstractButton>
#include <QApplication>
#include <QIcon>
#include <QCloseEvent>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QShortcut>
#include <QVBoxLayout>

#include <QPointer>
#include <QStackedLayout>
#include <QThreadPool>
#include <QTimer>

#include <cstdio>

#include "app.h"
#include "base/debouncer.h"
#include "components/shell/journal_progress_page.h"
#include "components/shell/recovery_code_dialog.h"
#include "components/shell/secret_dialog.h"
#include "idle_lock.h"
#include "theme.h"
#include "views/lock_screen.h"
#include "base/paths.h"
#include "base/version.h"
#include "provider/recovery_file.h"
#include "shortcuts.h"
#include "store_scope.h"
#include "window_settings.h"

namespace penwick {

// Runs the main window: a stack in which the lock page, a progress page and the pages of the open
// journal take turns, plus two application-wide event filters for clicks and Enter. showLockScreen
// is the way in; it leads to showApp once the journal is readable and the startup values are
// there. closeJournal is the way back: it saves first, then takes down the pages and the store,
// and lockNow and rewriteJournal build on it. The passphrase actions are queued to the event loop,
// and rewrites run on a pool thread.
bool FocusReleaser::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::MouseButtonPress || !watched->isWidgetType()) return false;
  auto* target = static_cast<QWidget*>(watched);
  QWidget* focused = QApplication::focusWidget();
  if (!focused || focused->window() != target->window()) return false;
  // The toolkit gives the focus to the nearest ancestor that takes it by click;
  // when there is one, or the press lands on a control, leave it be.
  for (QWidget* w = target; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
    // StrongFocus and WheelFocus contain the ClickFocus bits, so they match too. A disabled widget
    // does not count, and the walk goes on to its parent.
    if ((w->focusPolicy() & Qt::ClickFocus) == Qt::ClickFocus && w->isEnabled()) return false;
    if (qobject_cast<QAbstractButton*>(w)) return false;
  }
  focused->clearFocus();
  return false;
}

// Escape and closing the box count as "Save again", so text is given up only by a click on "Quit
// anyway". When endForSignal closes the box, that answer sends closeEvent's loop round to its
// _ending test.
std::function<Penwick::UnsavedChoice(QWidget*, const QString&)> Penwick::askUnsaved = [](QWidget* parent,
                                                                                       const QString& notice) {
  QMessageBox box(QMessageBox::Warning, "Penwick", "Some of what you typed is not saved yet.", QMessageBox::NoButton,
                  parent);
  box.setInformativeText(notice);
  box.setAccessibleName("Unsaved text");
  QPushButton* again = box.addButton("Save again", QMessageBox::AcceptRole);
  again->setAccessibleName("Save again");
  QPushButton* quit = box.addButton("Quit anyway", QMessageBox::DestructiveRole);
  quit->setAccessibleName("Quit anyway");
  box.setDefaultButton(again);
  box.setEscapeButton(again);
  box.exec();
  return box.clickedButton() == quit ? UnsavedChoice::QuitAnyway : UnsavedChoice::SaveAgain;
};

KdfParams Penwick::newSecretCost = crypto::unlockKdf();

std::function<void(QWidget*, const QString&, const QString&)> Penwick::tell = [](QWidget* parent, const QString& title,
                                                                                 const QString& text) {
  QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
  box.setAccessibleName(title);
  box.exec();
};

void Penwick::closeEvent(QCloseEvent* event) {
  // askUnsaved may run an event loop of its own, so endForSignal can be called while this close is
  // still going on; the flag tells it so.
  _closing = true;
  // Whatever waits in a delay is written now; what the store refuses is asked
  // about, unless the program is being ended: then it is kept for the next start.
  Debouncer::flushAll();
  PendingSaves* saves = _scope ? _scope->existingSaves() : nullptr;
  // Each round tries the store again and asks again after a refusal. _ending is tested before the
  // flush, so a signal that came during the question ends the loop without another one.
  while (saves && !_ending && !saves->flush()) {
    if (!askUnsaved || askUnsaved(this, saves->notice()) == UnsavedChoice::QuitAnyway) break;
  }
  if (saves && _ending) {
    try {
      // While the lock page shows there is no store to ask, and nothing waits.
      saves->flushOrKeep(recoveryPathFor(_scope->hasStore() ? _scope->read().databasePath() : journal()));
    } catch (const std::exception& e) {
      std::fprintf(stderr, "cannot keep the unsaved text: %s\n", e.what());
    }
  }
  saveWindowSettings(*this);
  _closing = false;
  event->accept();
}

// _ending is set before the modal widget is closed, because that ends the nested loop in which
// closeEvent may be waiting, and closeEvent then has to find the flag set. Otherwise close() runs
// closeEvent to its end before quit().
void Penwick::endForSignal(int signal) {
  std::fprintf(stderr, "ending on signal %d\n", signal);
  _ending = true;
  // A question on screen would wait for an answer nobody gives.
  if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  if (_closing) return;  // the close under way sees _ending
  close();
  QCoreApplication::quit();
}

// The keypad's Enter carries KeypadModifier, which is masked out, while Shift+Enter and the like
// pass on. Returning true keeps the key from going further. animateClick releases the button a
// moment later, so the click's handler runs after this filter has returned.
bool ButtonKeys::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
      (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
    return false;
  auto* button = qobject_cast<QAbstractButton*>(watched);
  if (!button || !button->hasFocus() || !button->isEnabled()) return false;
  button->animateClick();
  return true;
}

// The delegated constructor leaves a readable journal waiting, as _values is still empty;
// setStartupValues then opens the pages. For a locked journal the values are kept until the
// unlock.
Penwick::Penwick(StartupValues values, StoreScope* scope, QWidget* parent) : Penwick(scope, parent) {
  setStartupValues(std::move(values));
}

// _stack and _idle are made before showLockScreen, because the pages are added to the one and
// showApp restarts the other.
Penwick::Penwick(StoreScope* scope, QWidget* parent) : QWidget(parent), _scope(scope) {
  setUp();
  _stack = new QStackedLayout(this);
  _stack->setContentsMargins(0, 0, 0, 0);
  resize(1100, 760);
  setMinimumSize(320, 360);
  bindShortcut(ShortcutId::kQuit, this, this, [this] { close(); });
  restoreWindowSettings(*this);
  _idle = new IdleLock(this);
  connect(_idle, &IdleLock::idle, this, &Penwick::autoLock);
  _idle->setMinutes(savedAutoLockMinutes());
  showLockScreen();
}

void Penwick::setUp() {
  setWindowTitle("Penwick");
  QGuiApplication::setApplicationDisplayName("Penwick");
  QGuiApplication::setDesktopFileName(kAppId);
  setWindowIcon(QIcon(QString::fromStdString((assetRoot() / "assets" / "images" / "icon.png").string())));
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
  // Dialogs and the lock page take the theme from the application.
  QApplication::setStyle("Fusion");
  QApplication::setPalette(penwickPalette());
  setPalette(penwickPalette());
  setAutoFillBackground(true);
  // One filter for the application; a second root (tests) reuses it.
  static FocusReleaser* releaser = [] {
    auto* r = new FocusReleaser(qApp);
    qApp->installEventFilter(r);
    return r;
  }();
  Q_UNUSED(releaser);
  static ButtonKeys* buttonKeys = [] {
    auto* k = new ButtonKeys(qApp);
    qApp->installEventFilter(k);
    return k;
  }();
  Q_UNUSED(buttonKeys);
}

Penwick* Penwick::of(QWidget* widget) {
  // Up through the dialogs too: the main menu's open over the window.
  for (; widget; widget = widget->parentWidget())
    if (auto* root = qobject_cast<Penwick*>(widget)) return root;
  return nullptr;
}

std::filesystem::path Penwick::journal() const {
  try {
    return dataDir() / "default.sqlite";
  } catch (const std::exception&) {
    return {};  // no data folder can be named: the store says so in the window
  }
}

namespace {
// Plain for a journal whose envelope cannot be read: the store says why, with Retry.
JournalLock lockOf(const std::filesystem::path& journal) {
  try {
    return journalLock(journal);
  } catch (const std::exception&) {
    return JournalLock::Plain;
  }
}
// Whether the journal can be read now.
bool readable(const std::filesystem::path& journal) { return lockOf(journal) != JournalLock::Locked; }
}  // namespace

void Penwick::setStartupValues(StartupValues values) {
  _values = std::move(values);
  // Unlocked before the models were there: the pages follow now.
  if (!_app && readable(journal())) showApp();
}

// Also the way back in after lockNow and rewriteJournal. A readable journal gets no lock page:
// showApp follows now or, without values, from setStartupValues.
void Penwick::showLockScreen() {
  if (readable(journal())) {
    // Nothing to unlock: the pages follow as soon as the models are there.
    if (_values) showApp();
    return;
  }
  _lockScreen = new LockScreen(journal(), this);
  _stack->addWidget(_lockScreen);
  _stack->setCurrentWidget(_lockScreen);
  // An unlock before the values arrive leaves the lock page up; setStartupValues then finds the
  // journal readable and goes on.
  connect(_lockScreen, &LockScreen::unlocked, this, [this] {
    if (_values) showApp();
  });
}

// Does nothing without values or when the pages are already up, so the unlock and the values may
// come in either order.
void Penwick::showApp() {
  if (!_values || _app) return;
  if (_lockScreen) {
    // It may be in the middle of its own signal: it goes once that returns.
    _lockScreen->hide();
    _lockScreen->deleteLater();
    _lockScreen = nullptr;
  }
  _app = new PenwickApp(*_values, _scope, this);
  _stack->addWidget(_app);
  _stack->setCurrentWidget(_app);
  if (_scope->hasStore()) _scope->reopen();
  if (!_pageSettingsRestored) restorePageSettings(*this);
  _pageSettingsRestored = true;
  _idle->restart();
  emit unlocked();
}

// The only refusal comes before the first teardown, so false means that pages and store still
// stand. Window settings are saved while the pages exist, and the pages are deleted before the
// scope closes the store they work on.
bool Penwick::closeJournal() {
  Debouncer::flushAll();
  PendingSaves* saves = _scope->existingSaves();
  if (saves && !saves->flush()) return false;
  saveWindowSettings(*this);
  _pageSettingsRestored = false;
  // Deleted at once, not by deleteLater, so the pages do not outlive the store. The caller must
  // not be running inside a handler of one of their widgets; queueing gives the passphrase actions
  // that.
  delete _app;
  _app = nullptr;
  _scope->close();
  return true;
}

// A plain journal gives false. The keys are forgotten before showLockScreen, which would otherwise
// find the journal readable and open the pages again.
bool Penwick::lockNow() {
  if (!_app || lockOf(journal()) != JournalLock::Unlocked) return false;
  if (!closeJournal()) return false;
  forgetJournalKeys();
  showLockScreen();
  return true;
}

// Each retry comes ten seconds later and starts from the top, so the chain ends once the journal
// is no longer open with a known key. lockNow is reached only when no dialog or popup is open.
void Penwick::autoLock() {
  if (!_app || lockOf(journal()) != JournalLock::Unlocked) return;
  // An open dialog, or text the store refuses for now: try again a little later.
  if (QApplication::activeModalWidget() || QApplication::activePopupWidget() || !lockNow())
    QTimer::singleShot(10'000, this, [this] { autoLock(); });
}

void Penwick::setAutoLockMinutes(int minutes) {
  _idle->setMinutes(minutes);
  saveAutoLockMinutes(minutes);
}

int Penwick::autoLockMinutes() const { return _idle->minutes(); }

// Returns before the rewrite is over; the outcome reaches the caller through done alone. If typed
// text cannot be saved, the user is told and neither work nor done is called.
void Penwick::rewriteJournal(const QString& doing, std::function<void(const RekeyProgress&)> work,
                             std::function<void(const QString&)> done) {
  if (!closeJournal()) {
    tell(this, "Penwick",
         "Some of what you typed is not saved yet, so the journal cannot be written anew now. Try again once it is "
         "saved.");
    return;
  }
  auto* page = new JournalProgressPage(doing, this);
  _stack->addWidget(page);
  _stack->setCurrentWidget(page);
  // Guarded pointers, since the window may be destroyed while the pool thread works. The thread
  // only carries them; they are tested and used in calls posted to the application's thread.
  QPointer<JournalProgressPage> bar(page);
  QPointer<Penwick> self(this);
  QThreadPool::globalInstance()->start([self, bar, work = std::move(work), done = std::move(done)] {
    QString error;
    try {
      // Posted to qApp and not to the page, which may be gone by then; a late report finds bar
      // null and is dropped.
      work([bar](double fraction) {
        QMetaObject::invokeMethod(qApp, [bar, fraction] { if (bar) bar->setProgress(fraction); }, Qt::QueuedConnection);
      });
    } catch (const std::exception& e) {
      error = QString::fromStdString(e.what());
    }
    // Posted after the progress reports and to the same receiver, so it runs after them. Without
    // the window, done is not called either.
    QMetaObject::invokeMethod(
        qApp,
        [self, bar, error, done] {
          if (!self) return;
          // The work is over: what comes next (the recovery code, a message) is not drawn over its words.
          if (bar) bar->hide();
          // An empty error means success. done may show a dialog and hold this call until it is
          // closed; only then does showLockScreen open the pages again, or ask for the passphrase
          // if the key is not known.
          done(error);
          if (bar) bar->deleteLater();
          self->showLockScreen();
          emit self->passphraseChanged();
        },
        Qt::QueuedConnection);
  });
}

void Penwick::lockWithPassphrase() {
  QMetaObject::invokeMethod(
      this,
      [this] {
        SecretDialog dialog(
            "Lock with a passphrase",
            "Penwick encrypts the journal, its log, its backups and its temporary files with a key that only this "
            "passphrase, or the recovery code you get next, can open. Without both, nobody can read the journal, "
            "not even you. Exports stay plain text.",
            {{"New passphrase", SecretDialog::Kind::New}, {"Repeat the passphrase", SecretDialog::Kind::Repeat}},
            "Lock", this);
        if (dialog.exec() != QDialog::Accepted) return;
        // std::function needs callables it can copy, so the secrets sit behind shared pointers:
        // copies of a lambda share one secret, and one reset serves them all.
        auto passphrase = std::make_shared<crypto::SecretBytes>(std::move(dialog.secrets().front()));
        auto code = std::make_shared<crypto::SecretBytes>();
        rewriteJournal(
            "Encrypting the journal…",
            [journal = journal(), passphrase, code](const RekeyProgress& progress) {
              *code = setPassphrase(journal, *passphrase, newSecretCost, progress);
              passphrase->reset();
            },
            [this, code](const QString& error) {
              if (!error.isEmpty()) {
                tell(this, "Lock with a passphrase", "The journal could not be locked: " + errorSentence(error) +
                                                         " It stays as it was.");
                return;
              }
              RecoveryCodeDialog::present(this, *code);
              code->reset();
            });
      },
      Qt::QueuedConnection);
}

// The passphrase is checked from the dialog while the pages still stand; only an accepted dialog
// leads to closeJournal and the rewrite.
void Penwick::removePassphrase() {
  QMetaObject::invokeMethod(
      this,
      [this] {
        SecretDialog dialog("Remove passphrase",
                            "The journal, its log and the backups made from now on are stored without encryption: "
                            "anyone who can read your files can read your notes. Backups made before stay locked "
                            "with the passphrase they were made with.",
                            {{"Passphrase", SecretDialog::Kind::Current}}, "Remove passphrase", this);
        dialog.setWork([journal = journal()](std::vector<crypto::SecretBytes>& secrets) {
          unlockJournal(journal, secrets.front());  // checks it
        });
        if (dialog.exec() != QDialog::Accepted) return;
        auto passphrase = std::make_shared<crypto::SecretBytes>(std::move(dialog.secrets().front()));
        rewriteJournal(
            "Decrypting the journal…",
            [journal = journal(), passphrase](const RekeyProgress& progress) {
              // The qualified name picks the free function; without it the member of the same name
              // would be found first.
              penwick::removePassphrase(journal, *passphrase, progress);
              passphrase->reset();
            },
            [this](const QString& error) {
              if (!error.isEmpty())
                tell(this, "Remove passphrase",
                     "The passphrase could not be removed: " + errorSentence(error) + " The journal stays locked.");
            });
      },
      Qt::QueuedConnection);
}

// No rewrite here: the journal stays open and the pages stay up, so the signal is sent directly
// and not by rewriteJournal.
void Penwick::changePassphrase() {
  QMetaObject::invokeMethod(
      this,
      [this] {
        SecretDialog dialog("Change passphrase",
                            "The journal keeps its key; only the passphrase that opens it changes. Backups made "
                            "before keep the passphrase they were made with.",
                            {{"Current passphrase", SecretDialog::Kind::Current},
                             {"New passphrase", SecretDialog::Kind::New},
                             {"Repeat the new passphrase", SecretDialog::Kind::Repeat}},
                            "Change passphrase", this);
        dialog.setWork([journal = journal()](std::vector<crypto::SecretBytes>& secrets) {
          // The indexes follow the order of the fields above: 0 is the current passphrase, 1 the
          // new one; 2, the repeat, is not read here.
          penwick::changePassphrase(journal, secrets[0], false, secrets[1], newSecretCost);
        });
        if (dialog.exec() != QDialog::Accepted) return;
        tell(this, "Change passphrase", "The passphrase is changed.");
        emit passphraseChanged();
      },
      Qt::QueuedConnection);
}

void Penwick::makeNewRecoveryCode() {
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Shared with the dialog's work, which fills it; the reset comes last because present
        // still reads it.
        auto code = std::make_shared<crypto::SecretBytes>();
        SecretDialog dialog("New recovery code",
                            "A new recovery code takes the place of the old one, which stops working.",
                            {{"Passphrase", SecretDialog::Kind::Current}}, "Make a new code", this);
        dialog.setWork([journal = journal(), code](std::vector<crypto::SecretBytes>& secrets) {
          *code = renewRecoveryCode(journal, secrets.front(), newSecretCost);
        });
        if (dialog.exec() != QDialog::Accepted) return;
        RecoveryCodeDialog::present(this, *code);
        code->reset();
      },
      Qt::QueuedConnection);
}

}  // namespace penwick
