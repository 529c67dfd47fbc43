// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/notes/text_editor.h"

#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

#include "components/notes/editor_spelling.h"
#include "spell/spell_checker.h"
#include "theme.h"

namespace penwick {

namespace {
constexpr QChar kBlockBreak = QChar::ParagraphSeparator;

// The breaks a document makes blocks of when it is given `text`, in order.
std::vector<QString> breaksIn(const QString& text) {
  std::vector<QString> breaks;
  for (qsizetype i = 0; i < text.size(); ++i) {
    QChar c = text[i];
    if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
      breaks.emplace_back(QStringLiteral("\r\n"));
      ++i;
    } else if (c == u'\n' || c == u'\r' || c == kBlockBreak || c == QChar(0xFDD0) || c == QChar(0xFDD1)) {
      breaks.emplace_back(c);
    }
  }
  return breaks;
}

qsizetype countBreaks(const QString& raw, qsizetype from, qsizetype to) {
  return std::count(raw.begin() + from, raw.begin() + to, kBlockBreak);
}
}  // namespace

TextEditor::TextEditor(TextEditorInputs inputs, QWidget* parent)
    : QTextEdit(parent),
      _isSmallScreen(inputs.isSmallScreen),
      _onTextChange(std::make_shared<std::function<void(const std::string&)>>(std::move(inputs.onTextChange))) {
  setAccessibleName(QStringLiteral("Note text"));
  setAcceptRichText(false);
  setLineWrapMode(QTextEdit::WidgetWidth);
  setFrameShape(QFrame::NoFrame);
  setPlaceholderText(QStringLiteral("Write something"));
  setTabChangesFocus(false);
  setAccessibleDescription(QStringLiteral("Tab types a tab; Ctrl+Tab moves on, Shift+Tab back"));

  QFont font = sizedFont(fontSizes::editor, std::nullopt, QFont(QStringLiteral("Cousine")));
  font.setStyleHint(QFont::Monospace);
  setFont(font);
  document()->setDefaultFont(font);
  QPalette pal = palette();
  pal.setColor(QPalette::Base, Qt::transparent);
  pal.setColor(QPalette::Text, color(colors::text));
  pal.setColor(QPalette::PlaceholderText, color(colors::placeholderText));
  setPalette(pal);
  viewport()->setAutoFillBackground(false);

  const QString initial = QString::fromStdString(inputs.initialText);
  setPlainText(initial);
  _raw = document()->toRawText();
  _breaks = breaksIn(initial);
  if (static_cast<qsizetype>(_breaks.size()) != countBreaks(_raw, 0, _raw.size()))
    _breaks.assign(static_cast<size_t>(countBreaks(_raw, 0, _raw.size())), QStringLiteral("\n"));
  _lastText = text();
  applyLook();
  document()->setModified(false);
  document()->clearUndoRedoStacks();
  new EditorSpelling(this, SpellChecker::forUser());

  connect(document(), &QTextDocument::contentsChange, this, [this](int position, int, int) {
    _changedAt = _changedAt < 0 ? position : std::min(_changedAt, position);
  });
  connect(this, &QTextEdit::textChanged, this, [this] {
    followDocument();
    QString current = text();
    if (current == _lastText) return;  // a change of format only
    _lastText = current;
    onTextChangeWrapper(current.toStdString());
  });
}

void TextEditor::followDocument() {
  const QString raw = document()->toRawText();
  const qsizetype oldSize = _raw.size(), newSize = raw.size();
  // The edit is the stretch between the longest common start (never past
  // where the document said it changed) and the longest common end.
  qsizetype limit = std::min(oldSize, newSize);
  if (_changedAt >= 0) limit = std::min<qsizetype>(limit, _changedAt);
  _changedAt = -1;
  qsizetype start = 0;
  while (start < limit && _raw[start] == raw[start]) ++start;
  qsizetype end = 0;
  while (end < oldSize - start && end < newSize - start && _raw[oldSize - 1 - end] == raw[newSize - 1 - end]) ++end;
  if (start == oldSize - end && start == newSize - end) return;
  const qsizetype first = countBreaks(_raw, 0, start);
  const qsizetype removed = countBreaks(_raw, start, oldSize - end);
  const qsizetype added = countBreaks(raw, start, newSize - end);
  _breaks.erase(_breaks.begin() + first, _breaks.begin() + first + removed);
  _breaks.insert(_breaks.begin() + first, static_cast<size_t>(added), QStringLiteral("\n"));
  _raw = raw;
}

QString TextEditor::text() const {
  QString out;
  out.reserve(_raw.size() + 16);
  size_t next = 0;
  for (QChar c : _raw) {
    if (c == kBlockBreak && next < _breaks.size())
      out += _breaks[next++];
    else
      out += c;
  }
  return out;
}

void TextEditor::setInputs(TextEditorInputs inputs) {
  *_onTextChange = std::move(inputs.onTextChange);
  if (inputs.isSmallScreen != _isSmallScreen) {
    _isSmallScreen = inputs.isSmallScreen;
    document()->setDocumentMargin(inset());
  }
}

void TextEditor::keyPressEvent(QKeyEvent* event) {
  // Tab is part of the text, so the keyboard needs another way out of the editor.
  const bool ctrlTab = event->key() == Qt::Key_Tab && (event->modifiers() & Qt::ControlModifier);
  if (ctrlTab || event->key() == Qt::Key_Backtab) {
    QWidget::focusNextPrevChild(ctrlTab && !(event->modifiers() & Qt::ShiftModifier));
    return;
  }
  // In an empty paragraph that carries a block format (our line height), Qt
  // takes Return as "drop the format" and adds no line; a blank line is what
  // the user asked for.
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && !isReadOnly()) {
    QTextCursor cursor = textCursor();
    cursor.insertBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
    return;
  }
  QTextEdit::keyPressEvent(event);
}

int TextEditor::inset() const { return _isSmallScreen ? 20 : 50; }

void TextEditor::applyLook() {
  const QSignalBlocker quiet(this);
  document()->setDocumentMargin(inset());
  // Blocks typed later take the format of the block they split from.
  QTextCursor all(document());
  all.select(QTextCursor::Document);
  QTextBlockFormat format;
  format.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
  all.mergeBlockFormat(format);
}

void TextEditor::onTextChangeWrapper(const std::string& text) {
  _debouncer.run([onTextChange = _onTextChange, text] {
    if (*onTextChange) (*onTextChange)(text);
  });
}

}  // namespace penwick
