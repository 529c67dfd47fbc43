// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's main menu: what acts on the whole journal (export, backup,
// restore, print) and the help items. One menu, opened from a button in the
// sidebar's top area on wide windows or in the header on narrow ones, or with F10.
#include <QMenu>
#include <QToolButton>

#include <functional>
#include <vector>

namespace penwick {

class MainMenu : public QMenu {
  Q_OBJECT
 public:
  // Items are grouped in this order, a separator between groups.
  enum class Section { Journal, Passphrase, Paper, Help };

  explicit MainMenu(QWidget* parent = nullptr);

  // Adds an item at the end of its section. An "&" in `text` marks the key
  // that chooses it while the menu is open; without the mark the text is also
  // its accessible name. Returns the item's action.
  QAction* addItem(Section section, const QString& text, std::function<void()> onChosen);
  // The item of this name, or null.
  QAction* item(const QString& name) const;
  // An item's text as shown and heard, without its key's mark.
  static QString nameOf(const QAction* item);
  // Opens the menu under `button`.
  void openBelow(QWidget* button);

 private:
  void rebuild();

  struct Entry {
    Section section;
    QAction* action;
  };
  std::vector<Entry> _entries;
};

// The button that opens the menu: a glyph with the name "Main menu".
class MainMenuButton : public QToolButton {
  Q_OBJECT
 public:
  MainMenuButton(MainMenu* menu, QWidget* parent = nullptr);
};

}  // namespace penwick
