// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/menu/menu_actions.h"

#include <QDialog>
#include <QMessageBox>
#include <QWidget>

#include "base/version.h"
#include "components/menu/backup_dialog.h"
#include "components/menu/export_dialog.h"
#include "components/menu/main_menu.h"
#include "components/menu/passphrase_dialog.h"
#include "components/menu/restore_dialog.h"
#include "components/shell/keyboard_shortcuts.h"

namespace penwick {

// `access` is taken by value and moved into the member, so later changes to the caller's copy
// don't reach the dialogs opened from here.
MenuActions::MenuActions(QWidget* window, JournalAccess access, QObject* parent)
    : QObject(parent), _window(window), _access(std::move(access)) {}

// The handlers capture a bare `this`, so this object must stay alive for as long as the menu can
// trigger its items.
void MenuActions::fill(MainMenu* menu) {
  using S = MainMenu::Section;
  // Each item has a key of its own: F10 and a letter reach any of them.
  menu->addItem(S::Journal, QString::fromUtf8("&Export…"), [this] { openExport(); });
  menu->addItem(S::Journal, QString::fromUtf8("&Back up…"), [this] { openBackup(); });
  menu->addItem(S::Journal, QString::fromUtf8("&Restore from backup…"), [this] { openRestore(); });
  menu->addItem(S::Passphrase, QString::fromUtf8("Pa&ssphrase…"), [this] { openPassphrase(); });
  menu->addItem(S::Paper, QString::fromUtf8("&Print…"), [this] { openPrint(); });
  menu->addItem(S::Help, "&Keyboard shortcuts", [this] { openKeyboardShortcuts(); });
  menu->addItem(S::Help, "&About Penwick", [this] { openAbout(); });
}

// The argument is built before this runs, so for a moment both the old and the new dialog exist.
// The old one is closed first, then `_dialog` moves to the new one. `_dialog` is a QPointer, so it
// turns null by itself once the dialog is deleted.
void MenuActions::show(QDialog* dialog) {
  if (_dialog) _dialog->close();
  _dialog = dialog;
  // Closing deletes the dialog, so it must come from `new` and nobody may keep a plain pointer to
  // it past that point.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // open() is window-modal and returns at once, so callers of the open methods carry on while the
  // dialog is still showing.
  dialog->open();
}

void MenuActions::openExport() { show(new ExportDialog(_access, ExportDialog::Mode::Export, _window)); }

void MenuActions::openPrint() { show(new ExportDialog(_access, ExportDialog::Mode::Print, _window)); }

void MenuActions::openBackup() { show(new BackupDialog(_access, _window)); }

void MenuActions::openRestore() { show(new RestoreDialog(_access, _window)); }

void MenuActions::openPassphrase() {
  // `database` is a callable that may be unset; calling an empty std::function would throw, so an
  // empty path is passed instead.
  show(new PassphraseDialog(_access.database ? _access.database() : std::filesystem::path(), _window));
}

// This does not go through show(): `_dialog` stays as it was, and a dialog already open is not
// closed.
void MenuActions::openKeyboardShortcuts() { KeyboardShortcuts::showFor(_window->window()); }

void MenuActions::openAbout() {
  auto* box = new QMessageBox(QMessageBox::NoIcon, "About Penwick",
                              QString("Penwick %1\n\n"
                                      "A private journal. Your notes, and the emotion and sentiment read from them, "
                                      "stay on this computer.\n\n"
                                      "Free software under the GNU General Public License, version 3 or later.")
                                  .arg(kVersion),
                              QMessageBox::Close, _window);
  box->setAccessibleName("About Penwick");
  show(box);
}

}  // namespace penwick
