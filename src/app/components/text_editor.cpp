/*
 * A plain-text editor that hands its text to a callback when it changes. The constructor loads and
 * formats the text before it connects textChanged, so the first text is not reported. Later
 * changes are compared with _lastText, and a real difference goes through onTextChangeWrapper() to
 * _debouncer. setInputs() replaces the callback and the margin.
 */
#include "components/text_editor.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "components/editor_spelling.h"
#include "spell/spell_checker.h"
#include "theme.h"

namespace penwick {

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

  setPlainText(QString::fromStdString(inputs.initialText));
  _lastText = toPlainText();
  applyLook();
  document()->setModified(false);
  // Without this the first undo could take back the formatting done while loading.
  document()->clearUndoRedoStacks();
  new EditorSpelling(this, SpellChecker::forUser());

  connect(this, &QTextEdit::textChanged, this, [this] {
    QString text = toPlainText();
    if (text == _lastText) return;  // a change of format only
    _lastText = text;
    onTextChangeWrapper(text.toStdString());
  });
}

// The initial text is ignored here, so what has been typed stays.
void TextEditor::setInputs(TextEditorInputs inputs) {
  *_onTextChange = std::move(inputs.onTextChange);
  if (inputs.isSmallScreen != _isSmallScreen) {
    _isSmallScreen = inputs.isSmallScreen;
    document()->setDocumentMargin(inset());
  }
}

int TextEditor::inset() const { return _isSmallScreen ? 20 : 50; }

void TextEditor::applyLook() {
  // Changing block formats makes the document report a change; the editor's own signals are held
  // back until this returns.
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
  // The shared pointer is captured, not the function in it, so work run after a setInputs() calls
  // the newest callback.
  _debouncer.run([onTextChange = _onTextChange, text] {
    if (*onTextChange) (*onTextChange)(text);
  });
}

}  // namespace penwick
