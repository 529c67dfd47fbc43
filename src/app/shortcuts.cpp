// SPDX-License-Identifier: GPL-3.0-or-later
#include "shortcuts.h"

#include <QShortcut>
#include <QStringList>
#include <QWidget>

#include <stdexcept>

namespace penwick {

namespace {
// Ctrl with N makes a QKeyCombination while a bare F5 is a Qt::Key, so one overload for each lets
// the table write both the same way.
QKeySequence keys(QKeyCombination k) { return QKeySequence(k); }
QKeySequence keys(Qt::Key k) { return QKeySequence(k); }
}  // namespace

const std::vector<ShortcutInfo>& shortcuts() {
  // Built on the first call and kept until the process ends, so the references that shortcutInfo()
  // hands out into it stay valid. Each row needs at least one key, because describeShortcut()
  // takes the first without checking.
  static const std::vector<ShortcutInfo> all{
      {ShortcutId::kNewNote, QStringLiteral("New entry"), {keys(Qt::CTRL | Qt::Key_N)}, QStringLiteral("Anywhere")},
      {ShortcutId::kSearch, QStringLiteral("Search notes"), {keys(Qt::CTRL | Qt::Key_F)}, QStringLiteral("Anywhere")},
      {ShortcutId::kClearSearch, QStringLiteral("Clear the search"), {keys(Qt::Key_Escape)},
       QStringLiteral("Search field")},
      {ShortcutId::kKeyboardShortcuts,
       QStringLiteral("Keyboard shortcuts"),
       {keys(Qt::Key_F1), QKeySequence(QStringLiteral("Ctrl+?"))},
       QStringLiteral("Anywhere")},
      {ShortcutId::kQuit, QStringLiteral("Quit"), {keys(Qt::CTRL | Qt::Key_Q)}, QStringLiteral("Anywhere")},
      {ShortcutId::kRefreshList, QStringLiteral("Refresh the list"), {keys(Qt::Key_F5)}, QStringLiteral("Notes list")},
      {ShortcutId::kOpenRow, QStringLiteral("Open the entry"), {keys(Qt::Key_Return)}, QStringLiteral("Notes list")},
      {ShortcutId::kDeleteNote, QStringLiteral("Delete note"), {keys(Qt::Key_Delete)}, QStringLiteral("Notes list")},
      {ShortcutId::kSpelling,
       QStringLiteral("Spelling suggestions"),
       {keys(Qt::Key_Menu), keys(Qt::SHIFT | Qt::Key_F10)},
       QStringLiteral("Note text")},
      {ShortcutId::kCalendarMonth,
       QStringLiteral("Previous or next month"),
       {keys(Qt::Key_PageUp), keys(Qt::Key_PageDown)},
       QStringLiteral("Calendar")},
      {ShortcutId::kChangeDate,
       QStringLiteral("Change the day, month, year or time"),
       {keys(Qt::Key_Up), keys(Qt::Key_Down)},
       QStringLiteral("Entry date")},
      {ShortcutId::kPressButton,
       QStringLiteral("Press the focused button"),
       {keys(Qt::Key_Return), keys(Qt::Key_Space)},
       QStringLiteral("Anywhere")},
      {ShortcutId::kNextControl,
       QStringLiteral("Next or previous control"),
       {keys(Qt::Key_Tab), keys(Qt::SHIFT | Qt::Key_Tab)},
       QStringLiteral("Anywhere")},
      {ShortcutId::kCloseDrawer, QStringLiteral("Close the menu drawer"), {keys(Qt::Key_Escape)},
       QStringLiteral("Narrow window")},
  };
  return all;
}

const ShortcutInfo& shortcutInfo(ShortcutId id) {
  for (const ShortcutInfo& s : shortcuts())
    if (s.id == id) return s;
  // Reached only when an id has no row, so a new ShortcutId needs one before it is bound or
  // described.
  throw std::logic_error("a shortcut missing from the table");
}

QString shortcutKeys(ShortcutId id) {
  QStringList names;
  // Joins the keys in table order: kSpelling gives the Menu key, then Shift+F10, with a slash
  // between.
  for (const QKeySequence& k : shortcutInfo(id).keys) names.append(k.toString(QKeySequence::NativeText));
  return names.join(QStringLiteral(" / "));
}

void bindShortcut(ShortcutId id, QWidget* parent, QObject* receiver, const std::function<void()>& slot,
                  bool widgetOnly) {
  // Each key gets its own QShortcut but shares one slot without arguments, so the slot cannot tell
  // Page Up from Page Down.
  for (const QKeySequence& k : shortcutInfo(id).keys) {
    auto* shortcut = new QShortcut(k, parent);
    // The default context is the whole window. Escape and Return each stand in two rows, and Qt
    // does not emit activated for a key that matches two enabled shortcuts at once, so narrowing
    // the context keeps such bindings apart.
    if (widgetOnly) shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    // With the receiver as context, the connection ends when it is destroyed, and the slot is not
    // called after that.
    QObject::connect(shortcut, &QShortcut::activated, receiver, slot);
  }
}

void describeShortcut(QWidget* button, ShortcutId id) {
  // Only the first key is named: F1 for kKeyboardShortcuts, not Ctrl+?.
  const QString keysText = shortcutInfo(id).keys.first().toString(QKeySequence::NativeText);
  button->setAccessibleDescription(keysText);
  // An accessible name already set wins over the table's action, so set it before this call; the
  // tooltip does not follow later changes.
  const QString name = button->accessibleName().isEmpty() ? shortcutInfo(id).action : button->accessibleName();
  button->setToolTip(name + QStringLiteral(" (") + keysText + QLatin1Char(')'));
}

}  // namespace penwick
