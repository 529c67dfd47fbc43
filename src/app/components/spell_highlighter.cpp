/*
 * Marks the misspelt words of a text document and answers questions about the word at a position.
 * Qt calls highlightBlock() for a paragraph, which is split into words that are put to the checker
 * one by one. wordAt() splits the text in the same way, so its words have the same bounds as the
 * marks. Adding or ignoring a word can change the checker's answer anywhere, so both highlight the
 * whole document again.
 */
#include "components/spell_highlighter.h"

#include <QTextBlock>
#include <QTextDocument>

#include "spell/spell_checker.h"
#include "spell/spell_words.h"
#include "theme.h"

namespace penwick {

SpellHighlighter::SpellHighlighter(QTextDocument* document, SpellChecker& checker, QObject* parent)
    : QSyntaxHighlighter(parent), _checker(checker) {
  _mark.setUnderlineStyle(QTextCharFormat::WaveUnderline);
  _mark.setUnderlineColor(color(colors::spellingMark));
  setDocument(document);
}

void SpellHighlighter::highlightBlock(const QString& text) {
  if (!_checker.available()) return;
  for (const WordSpan& w : checkableWords(text, _checker.script())) {
    if (!_checker.isCorrect(text.mid(w.start, w.length))) setFormat(w.start, w.length, _mark);
  }
}

std::optional<SpellHighlighter::Word> SpellHighlighter::wordAt(int position) const {
  const QTextBlock block = document()->findBlock(position);
  if (!block.isValid()) return std::nullopt;
  const QString text = block.text();
  const int offset = position - block.position();
  for (const WordSpan& w : checkableWords(text, _checker.script())) {
    // Both ends count: a word at 4 with length 3 matches offsets 4 to 7, where 7 is right after
    // it.
    if (offset >= w.start && offset <= w.start + w.length) return Word{block.position() + w.start, text.mid(w.start, w.length)};
  }
  return std::nullopt;
}

bool SpellHighlighter::isMisspelt(const QString& word) const { return !_checker.isCorrect(word); }

QStringList SpellHighlighter::suggestions(const QString& word) const { return _checker.suggestions(word); }

void SpellHighlighter::addToDictionary(const QString& word) {
  _checker.addToDictionary(word);
  rehighlight();
}

void SpellHighlighter::ignore(const QString& word) {
  _checker.ignore(word);
  rehighlight();
}

}  // namespace penwick
