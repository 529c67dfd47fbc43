// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/shell/keyboard_shortcuts.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "shortcuts.h"

namespace penwick {

// Fills a read-only table with a row for each entry of shortcuts(), then sizes the dialog from the
// filled table. showFor reuses the list it finds under the window and builds one only when there
// is none. Closing just hides the dialog, so the next showFor brings back the same object with its
// rows as first built.
KeyboardShortcuts::KeyboardShortcuts(QWidget* parent) : QDialog(parent) {
  setObjectName("keyboardShortcuts");
  setWindowTitle(QStringLiteral("Keyboard shortcuts"));
  setAccessibleName(QStringLiteral("Keyboard shortcuts"));
  auto* column = new QVBoxLayout(this);
  const auto& all = shortcuts();
  _table = new QTableWidget(static_cast<int>(all.size()), 3, this);
  _table->setAccessibleName(QStringLiteral("Keyboard shortcuts"));
  _table->setHorizontalHeaderLabels({QStringLiteral("Action"), QStringLiteral("Keys"), QStringLiteral("Where")});
  _table->verticalHeader()->hide();
  _table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  _table->setSelectionBehavior(QAbstractItemView::SelectRows);
  _table->setSelectionMode(QAbstractItemView::SingleSelection);
  _table->setWordWrap(false);
  for (int row = 0; row < static_cast<int>(all.size()); ++row) {
    const ShortcutInfo& s = all[static_cast<size_t>(row)];
    const QString keys = shortcutKeys(s.id);
    _table->setItem(row, 0, new QTableWidgetItem(s.action));
    _table->setItem(row, 1, new QTableWidgetItem(keys));
    _table->setItem(row, 2, new QTableWidgetItem(s.where));
    // A screen reader reads the row as one sentence.
    for (int c = 0; c < 3; ++c)
      _table->item(row, c)->setData(Qt::AccessibleTextRole, s.action + QStringLiteral(": ") + keys +
                                                                QStringLiteral(", ") + s.where);
  }
  // Measured after the loop, since the widths come from the items' text.
  _table->resizeColumnsToContents();
  _table->horizontalHeader()->setStretchLastSection(true);
  // Gives the arrow keys a row to start from.
  _table->setCurrentCell(0, 0);
  column->addWidget(_table, 1);
  auto* close = new QPushButton(QStringLiteral("Close"), this);
  close->setAccessibleName(QStringLiteral("Close"));
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  column->addWidget(close, 0, Qt::AlignRight);
  const int width = _table->horizontalHeader()->length() + 40;
  // Every row in view where the screen allows.
  const int height = _table->horizontalHeader()->height() + _table->verticalHeader()->length() + 80;
  // The width stays within 420 to 640 and the height at 600 or less: a wanted 340 by 700 becomes
  // 420 by 600, and the table scrolls.
  resize(qMin(qMax(width, 420), 640), qMin(height, 600));
}

KeyboardShortcuts* KeyboardShortcuts::showFor(QWidget* window) {
  // Only direct children count, so a list owned by some nested widget is not taken for this
  // window's own.
  auto* list = window->findChild<KeyboardShortcuts*>(QString(), Qt::FindDirectChildrenOnly);
  if (!list) list = new KeyboardShortcuts(window);
  list->show();
  // For a list that is already open show() changes nothing; these two calls bring it to the front.
  list->raise();
  list->activateWindow();
  list->table()->setFocus(Qt::ShortcutFocusReason);
  return list;
}

}  // namespace penwick
