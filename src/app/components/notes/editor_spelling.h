// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Spelling for a text editor: misspelt words are marked, and the editor's
// context menu (right-click, the Menu key or Shift+F10 for the word at the
// text cursor) starts with up to five suggestions, "Add to dictionary" and
// "Ignore". Nothing is ever corrected without the user choosing it.
#include <QObject>

class QMenu;
class QTextEdit;

namespace penwick {

class SpellChecker;
class SpellHighlighter;

// Lives as a child of the editor; deleting it takes the marks and the menu entries away.
class EditorSpelling : public QObject {
  Q_OBJECT
 public:
  EditorSpelling(QTextEdit* editor, SpellChecker& checker);

  SpellHighlighter* highlighter() const { return _highlighter; }
  // The editor's standard menu, with the spelling entries for the word at
  // `position` on top when it is misspelt. The caller owns it.
  QMenu* createMenu(int position, const QPoint& viewportPos);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void popUp(int position, const QPoint& viewportPos);
  void followCursor();

  QTextEdit* _editor;
  SpellHighlighter* _highlighter;
  int _insertedUpTo = -1;  // the end of the last insertion, until the cursor has moved
};

}  // namespace penwick
