// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Every keyboard shortcut of the window, listed once. The bindings, the
// buttons' accessible descriptions and tooltips, and the "Keyboard shortcuts"
// list are all made from this table, so they cannot drift apart.
#include <QKeySequence>
#include <QList>
#include <QString>

#include <functional>
#include <vector>

class QObject;
class QShortcut;
class QWidget;

namespace penwick {

enum class ShortcutId {
  kNewNote,
  kSearch,
  kClearSearch,
  kKeyboardShortcuts,
  kQuit,
  kRefreshList,
  kOpenRow,
  kDeleteNote,
  kSpelling,
  kCalendarMonth,
  kChangeDate,
  kPressButton,
  kNextControl,
  kCloseDrawer,
};

struct ShortcutInfo {
  ShortcutId id;
  QString action;            // "New entry"
  QList<QKeySequence> keys;  // the first is the one named on buttons
  QString where;             // "Anywhere", "Notes list", …
};

// In the order the list shows them.
const std::vector<ShortcutInfo>& shortcuts();
const ShortcutInfo& shortcutInfo(ShortcutId id);
// "Ctrl+N", or "Page Up / Page Down" for a pair; in the platform's words.
QString shortcutKeys(ShortcutId id);
// Binds every key of `id` to `slot` on `parent`'s window (or, with
// widgetOnly, while focus is inside `parent`).
void bindShortcut(ShortcutId id, QWidget* parent, QObject* receiver, const std::function<void()>& slot,
                  bool widgetOnly = false);
// Names the shortcut on a button: its accessible description, and its tooltip
// as "<name> (<keys>)".
void describeShortcut(QWidget* button, ShortcutId id);

}  // namespace penwick
