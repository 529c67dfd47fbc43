// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/notes/editor_spelling.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include "components/notes/spell_highlighter.h"

namespace penwick {

EditorSpelling::EditorSpelling(QTextEdit* editor, SpellChecker& checker)
    : QObject(editor), _editor(editor), _highlighter(new SpellHighlighter(editor->document(), checker, this)) {
  // Both are watched because keys and focus changes arrive at the editor, while a right click
  // arrives at its viewport.
  editor->installEventFilter(this);
  editor->viewport()->installEventFilter(this);
  // A word is being typed while the cursor stays where the last insertion ended.
  connect(editor->document(), &QTextDocument::contentsChange, this,
          [this](int position, int, int added) { _insertedUpTo = added > 0 ? position + added : -1; });
  connect(editor, &QTextEdit::cursorPositionChanged, this, &EditorSpelling::followCursor);
}

// Tells typing from other cursor moves. Typing a letter at 5 records 6 as the end of the
// insertion, and the cursor then arrives at 6. A deletion records -1, which no cursor position
// equals.
void EditorSpelling::followCursor() {
  const int cursor = _editor->textCursor().position();
  const bool typing = cursor == _insertedUpTo && _editor->hasFocus();
  // The mark counts for one move: returning to the same place later with an arrow key is not
  // typing.
  _insertedUpTo = -1;
  _highlighter->setTypingAt(typing ? cursor : -1);
}

// Extends the editor's standard menu when the word at `position` is misspelt. The caller has to
// dispose of the menu; popUp() does so by having it deleted on close.
QMenu* EditorSpelling::createMenu(int position, const QPoint& viewportPos) {
  QMenu* menu = _editor->createStandardContextMenu(viewportPos);
  menu->setAccessibleName(QStringLiteral("Text menu"));
  const auto word = _highlighter->wordAt(position);
  if (!word || !_highlighter->isMisspelt(word->text)) return menu;

  // New entries go in before this action, so they stand above the standard ones in the order they
  // are added. It is null for an empty menu; insertAction() then appends, and the last separator
  // is left out.
  QAction* first = menu->actions().value(0);
  auto add = [&](const QString& text) {
    auto* action = new QAction(text, menu);
    menu->insertAction(first, action);
    return action;
  };
  const QStringList suggestions = _highlighter->suggestions(word->text);
  for (const QString& suggestion : suggestions) {
    // A single & in a menu text marks a shortcut key, so "R&D" is passed as "R&&D". The
    // replacement itself uses the unchanged suggestion.
    QAction* action = add(QString(suggestion).replace(u'&', QStringLiteral("&&")));
    connect(action, &QAction::triggered, _editor, [editor = _editor, word = *word, suggestion] {
      // One edit block: a single undo brings the word back. The editor's own
      // change signal saves it like typing.
      QTextCursor cursor(editor->document());
      // Selects the range the word had when the menu was made: a word of 4 letters at 10 covers 10
      // to 14. The comparison below stops the replacement if other text stands there now.
      cursor.setPosition(word.position);
      cursor.setPosition(word.position + static_cast<int>(word.text.size()), QTextCursor::KeepAnchor);
      if (cursor.selectedText() != word.text) return;  // the text moved on meanwhile
      cursor.beginEditBlock();
      cursor.insertText(suggestion);
      cursor.endEditBlock();
      editor->setTextCursor(cursor);
    });
  }
  if (suggestions.isEmpty()) add(QStringLiteral("No suggestions"))->setEnabled(false);
  menu->insertSeparator(first);
  connect(add(QStringLiteral("Add to dictionary")), &QAction::triggered, _highlighter,
          [h = _highlighter, w = word->text] { h->addToDictionary(w); });
  connect(add(QStringLiteral("Ignore")), &QAction::triggered, _highlighter, [h = _highlighter, w = word->text] { h->ignore(w); });
  if (first) menu->insertSeparator(first);
  return menu;
}

void EditorSpelling::popUp(int position, const QPoint& viewportPos) {
  QMenu* menu = createMenu(position, viewportPos);
  // popup() returns at once, so the menu has to outlive this method and delete itself when it
  // closes.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(_editor->viewport()->mapToGlobal(viewportPos));
}

bool EditorSpelling::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ContextMenu) {
    auto* e = static_cast<QContextMenuEvent*>(event);
    // A mouse request is about the word under the pointer, one from the keyboard about the word at
    // the text cursor. The mouse position is usable as it is because the event came to the
    // viewport, whose coordinates popUp() expects.
    if (watched == _editor->viewport() && e->reason() != QContextMenuEvent::Keyboard) {
      popUp(_editor->cursorForPosition(e->pos()).position(), e->pos());
    } else {
      popUp(_editor->textCursor().position(), _editor->cursorRect().bottomLeft());
    }
    return true;
  }
  // Without focus no word is being typed, so the highlighter gets the same -1 that followCursor()
  // sends for an ordinary move.
  if (event->type() == QEvent::FocusOut && watched == _editor) _highlighter->setTypingAt(-1);
  if (event->type() == QEvent::KeyPress && watched == _editor) {
    auto* e = static_cast<QKeyEvent*>(event);
    const bool menuKey = e->key() == Qt::Key_Menu && e->modifiers() == Qt::NoModifier;
    const bool shiftF10 = e->key() == Qt::Key_F10 && e->modifiers() == Qt::ShiftModifier;
    if (menuKey || shiftF10) {
      popUp(_editor->textCursor().position(), _editor->cursorRect().bottomLeft());
      // The key stops here, so the editor does not act on it as well.
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace penwick
