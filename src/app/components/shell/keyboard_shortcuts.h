// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The "Keyboard shortcuts" list: every shortcut of the window, from the one
// table in shortcuts.h, in a small window of its own that Escape closes.
#include <QDialog>

class QTableWidget;

namespace penwick {

class KeyboardShortcuts : public QDialog {
  Q_OBJECT
 public:
  explicit KeyboardShortcuts(QWidget* parent = nullptr);
  QTableWidget* table() const { return _table; }

  // Shows the list over `window` (one per window), with the keyboard in it.
  static KeyboardShortcuts* showFor(QWidget* window);

 private:
  QTableWidget* _table;
};

}  // namespace penwick
