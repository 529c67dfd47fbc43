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

// The text as the document is given it: line breaks as they are, and a break
// of no text of its own (an empty entry in `breaks`) inside lines too long to
// lay out at once.
struct ShownText {
  QString text;
  std::vector<QString> breaks;
  bool longWord = false;
};

constexpr qsizetype kLongestShownLine = 4096;
constexpr qsizetype kLongestWord = 256;

bool isBreak(QChar c) {
  return c == u'\n' || c == u'\r' || c == kBlockBreak || c == QChar(0xFDD0) || c == QChar(0xFDD1);
}

ShownText shownText(const QString& text) {
  ShownText shown;
  shown.breaks = breaksIn(text);
  // Most notes have no line that long: they are shown as they are.
  qsizetype line = 0, word = 0, longestLine = 0;
  for (QChar c : text) {
    line = isBreak(c) ? 0 : line + 1;
    word = c.isSpace() ? 0 : word + 1;
    longestLine = std::max(longestLine, line);
    shown.longWord = shown.longWord || word > kLongestWord;
  }
  if (longestLine <= kLongestShownLine) {
    shown.text = text;
    return shown;
  }
  std::vector<QString> breaks;
  breaks.reserve(shown.breaks.size() + static_cast<size_t>(text.size() / kLongestShownLine));
  shown.text.reserve(text.size() + text.size() / kLongestShownLine);
  size_t next = 0;
  qsizetype start = 0;  // of the shown line
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (isBreak(c)) {
      const QString& original = shown.breaks[next++];
      breaks.push_back(original);
      shown.text += original;
      i += original.size() - 1;
      start = i + 1;
      continue;
    }
    // A shown line ends after a space when there is one near, never inside a surrogate pair.
    if (i - start >= kLongestShownLine && !c.isLowSurrogate() && (c.isSpace() || i - start >= kLongestShownLine + 256)) {
      if (c.isSpace()) {
        shown.text += c;
        ++i;
        if (i == text.size() || isBreak(text[i])) {
          --i;
          continue;
        }
      }
      shown.text += u'\n';
      breaks.emplace_back();
      start = i;
    }
    shown.text += text[i];
  }
  shown.breaks = std::move(breaks);
  return shown;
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
  // Qt lays out a whole paragraph at once, and looks for the end of a word
  // before wrapping it: one imported word of megabytes would take the window
  // for minutes. Long lines are shown as paragraphs of a few thousand
  // characters (laid out as they come into view), and a note with a word too
  // long for any line wraps anywhere.
  const ShownText shown = shownText(initial);
  if (shown.longWord) setWordWrapMode(QTextOption::WrapAnywhere);
  setPlainText(shown.text);
  _raw = document()->toRawText();
  _breaks = shown.breaks;
  if (static_cast<qsizetype>(_breaks.size()) != countBreaks(_raw, 0, _raw.size()))
    _breaks.assign(static_cast<size_t>(countBreaks(_raw, 0, _raw.size())), QStringLiteral("\n"));
  _lastText = text();
  applyLook();
  document()->setModified(false);
  document()->clearUndoRedoStacks();
  new EditorSpelling(this, SpellChecker::forUser());

  connect(document(), &QTextDocument::contentsChange, this, &TextEditor::followChange);
  connect(this, &QTextEdit::textChanged, this, [this] {
    if (!std::exchange(_textChanged, false)) return;  // a change of format only
    QString current = text();
    if (current == _lastText) return;
    _lastText = current;
    onTextChangeWrapper(current.toStdString());
  });
}

void TextEditor::followChange(int position, int removed, int added) {
  // Only the stretch the document says changed is compared: a spelling mark
  // costs nothing, and an edit in a long note little.
  const qsizetype total = document()->characterCount() - 1;  // the last paragraph's end is no text
  const qsizetype from = std::clamp<qsizetype>(position, 0, _raw.size());
  const qsizetype oldEnd = std::clamp<qsizetype>(qsizetype(position) + removed, from, _raw.size());
  const qsizetype newEnd = std::clamp<qsizetype>(qsizetype(position) + added, from, total);
  if (_raw.size() - (oldEnd - from) + (newEnd - from) != total) {
    replaceStretch(0, _raw, document()->toRawText());  // the change reaches past what is known
    return;
  }
  QTextCursor stretch(document());
  stretch.setPosition(static_cast<int>(from));
  stretch.setPosition(static_cast<int>(newEnd), QTextCursor::KeepAnchor);
  replaceStretch(from, _raw.mid(from, oldEnd - from), stretch.selectedText());
}

void TextEditor::replaceStretch(qsizetype at, const QString& before, const QString& now) {
  // The edit is what lies between the longest common start and the longest
  // common end of the stretch as it was and as it is.
  const qsizetype oldSize = before.size(), newSize = now.size();
  const qsizetype limit = std::min(oldSize, newSize);
  qsizetype start = 0;
  while (start < limit && before[start] == now[start]) ++start;
  qsizetype end = 0;
  while (end < oldSize - start && end < newSize - start && before[oldSize - 1 - end] == now[newSize - 1 - end]) ++end;
  if (start == oldSize - end && start == newSize - end) return;
  const qsizetype first = countBreaks(_raw, 0, at + start);
  const qsizetype removed = countBreaks(before, start, oldSize - end);
  const qsizetype added = countBreaks(now, start, newSize - end);
  _breaks.erase(_breaks.begin() + first, _breaks.begin() + first + removed);
  _breaks.insert(_breaks.begin() + first, static_cast<size_t>(added), QStringLiteral("\n"));
  _raw.replace(at + start, oldSize - start - end, now.mid(start, newSize - start - end));
  _textChanged = true;
}

QString TextEditor::text() const {
  QString out;
  out.reserve(_raw.size() + 16);
  size_t next = 0;
  qsizetype from = 0;
  for (qsizetype at; (at = _raw.indexOf(kBlockBreak, from)) >= 0; from = at + 1) {
    out.append(QStringView(_raw).mid(from, at - from));
    out += next < _breaks.size() ? _breaks[next++] : QString(kBlockBreak);
  }
  out.append(QStringView(_raw).mid(from));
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
