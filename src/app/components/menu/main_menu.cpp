// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/menu/main_menu.h"

#include <QRegularExpression>

#include <algorithm>

#include "components/shell/common_ui.h"

namespace penwick {

MainMenu::MainMenu(QWidget* parent) : QMenu(parent) {
  setObjectName("mainMenu");
  setAccessibleName("Main menu");
}

QAction* MainMenu::addItem(Section section, const QString& text, std::function<void()> onChosen) {
  auto* action = new QAction(text, this);
  action->setObjectName(nameOf(action));
  // Queued: the menu closes and hands the focus back before a dialog opens.
  // The action is the context: a menu drops every connection to itself from
  // an action taken out of it, which rebuild() does.
  connect(
      action, &QAction::triggered, action,
      [onChosen = std::move(onChosen)] {
        if (onChosen) onChosen();
      },
      Qt::QueuedConnection);
  auto after = std::find_if(_entries.begin(), _entries.end(), [section](const Entry& e) { return e.section > section; });
  _entries.insert(after, {section, action});
  rebuild();
  return action;
}

void MainMenu::rebuild() {
  for (QAction* a : actions())
    if (a->isSeparator()) delete a;
  for (const Entry& e : _entries) removeAction(e.action);
  for (std::size_t i = 0; i < _entries.size(); ++i) {
    if (i > 0 && _entries[i].section != _entries[i - 1].section) addSeparator();
    addAction(_entries[i].action);
  }
}

QAction* MainMenu::item(const QString& name) const {
  for (const Entry& e : _entries)
    if (nameOf(e.action) == name) return e.action;
  return nullptr;
}

QString MainMenu::nameOf(const QAction* item) {
  QString name = item->text();
  name.remove(QRegularExpression("&(?!&)"));
  return name;
}

void MainMenu::openBelow(QWidget* button) {
  if (!button) return;
  // Under the button, towards the middle of the window: rightwards from the
  // sidebar's corner, leftwards from the header's end.
  const QWidget* window = button->window();
  const bool atRight = button->mapTo(window, QPoint(button->width() / 2, 0)).x() > window->width() / 2;
  const int x = atRight ? button->width() - sizeHint().width() : 0;
  popup(button->mapToGlobal(QPoint(x, button->height())));
  // The keyboard starts on the first item, as a menu bar's menu does.
  if (!actions().isEmpty()) setActiveAction(actions().front());
}

MainMenuButton::MainMenuButton(MainMenu* menu, QWidget* parent) : QToolButton(parent) {
  setObjectName("mainMenuButton");
  setAccessibleName("Main menu");
  setAutoRaise(true);
  setFocusPolicy(Qt::TabFocus);
  setFixedSize(40, 40);
  setIconSize(QSize(fontSizes::navigationIcon, fontSizes::navigationIcon));
  setIcon(glyphIcon(glyphs::kEllipsisVertical, color(colors::text), fontSizes::navigationIcon));
  connect(this, &QToolButton::clicked, menu, [this, menu] { menu->openBelow(this); });
}

}  // namespace penwick
