// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the main menu's items do: each opens its dialog over the window.
#include <QObject>
#include <QPointer>

#include <functional>

#include "components/menu/journal_access.h"

#include <QDialog>
class QWidget;

namespace penwick {

class MainMenu;

class MenuActions : public QObject {
  Q_OBJECT
 public:
  // `window` parents the dialogs; `access` is what they read of the journal.
  MenuActions(QWidget* window, JournalAccess access, QObject* parent = nullptr);

  // Adds the items to `menu`, in their sections.
  void fill(MainMenu* menu);

  void openExport();
  void openBackup();
  void openRestore();
  void openPassphrase();
  void openPrint();
  void openAbout();
  void openKeyboardShortcuts();

  // The dialog opened last, while it is open.
  QDialog* openDialog() const { return _dialog; }

 private:
  // Shows `dialog` over the window, closing the one open before.
  void show(QDialog* dialog);

  QWidget* _window;
  JournalAccess _access;
  QPointer<QDialog> _dialog;
};

}  // namespace penwick
