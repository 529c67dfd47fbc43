// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The root of the window: title, locale, and ending text editing on a click
// into an empty part of the window.
#include <QObject>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <optional>

#include "provider/journal_passphrase.h"
#include "startup.h"

class QStackedLayout;

namespace penwick {

class IdleLock;
class LockScreen;
class PenwickApp;
class StoreScope;

// Application-wide filter: a mouse press on something that takes no focus and
// is no control (an empty area, a label, a tile) clears the focus of its window,
// so the editor stops editing. Presses into text fields and controls keep the
// toolkit's usual focus handling.
class FocusReleaser : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// Application-wide filter: Enter presses the focused button, as Space does.
class ButtonKeys : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

class Penwick : public QWidget {
  Q_OBJECT
 public:
  // The pages show at once, or the lock page first when the journal has a
  // passphrase whose key is not known yet.
  Penwick(StartupValues values, StoreScope* scope, QWidget* parent = nullptr);
  // The models and the worker come later (setStartupValues); a locked
  // journal's page shows meanwhile.
  explicit Penwick(StoreScope* scope, QWidget* parent = nullptr);
  void setStartupValues(StartupValues values);

  // Null while the journal is locked, or being written anew.
  PenwickApp* app() const { return _app; }
  // Null unless the lock page shows.
  LockScreen* lockScreen() const { return _lockScreen; }
  // The root of the window `widget` is in (or its dialog is over), if any.
  static Penwick* of(QWidget* widget);
  // Empty when no data folder can be named.
  std::filesystem::path journal() const;

  // The passphrase actions; each runs from the event loop after the caller
  // returns, so a button of the page may call it.
  void lockWithPassphrase();
  void changePassphrase();
  void removePassphrase();
  void makeNewRecoveryCode();
  // Writes what waits, closes the journal, wipes its keys and shows the lock
  // page. Returns false, and changes nothing, while typed text cannot be written.
  bool lockNow();
  // Locks the journal after this many minutes without input; 0 never. Kept in the settings.
  void setAutoLockMinutes(int minutes);
  int autoLockMinutes() const;

  enum class UnsavedChoice { SaveAgain, QuitAnyway };
  // Asked when the window closes while typed text has not been stored: a
  // dialog with "Save again" and "Quit anyway" unless replaced (tests).
  static std::function<UnsavedChoice(QWidget* parent, const QString& notice)> askUnsaved;
  // What a new passphrase or recovery code costs to derive (about half a second);
  // tests make it cheap.
  static KdfParams newSecretCost;
  // Tells the user something went wrong or was done; a message box unless replaced (tests).
  static std::function<void(QWidget* parent, const QString& title, const QString& text)> tell;

  // Ends the program as Ctrl+Q does, without asking: for a signal (a logout).
  // Text the journal still refuses after a few seconds goes to the recovery
  // file beside the journal and comes back at the next start.
  void endForSignal(int signal);

 signals:
  // The journal can be read: after each unlock, and at once for a plain journal.
  void unlocked();
  // A passphrase was set, changed or removed.
  void passphraseChanged();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void setUp();
  void showApp();
  void showLockScreen();
  // Writes what waits and takes the pages down with the store.
  bool closeJournal();
  // Closes the journal, runs `work` off the window's thread while a page shows
  // how far it is, then `done` with its error ("" when it went well), and opens the journal again.
  void rewriteJournal(const QString& doing, std::function<void(const RekeyProgress&)> work,
                      std::function<void(const QString& error)> done);
  void autoLock();

  PenwickApp* _app = nullptr;
  LockScreen* _lockScreen = nullptr;
  QStackedLayout* _stack = nullptr;
  StoreScope* _scope;
  std::optional<StartupValues> _values;
  IdleLock* _idle = nullptr;
  bool _pageSettingsRestored = false;
  bool _ending = false;
  bool _closing = false;
};

}  // namespace penwick
