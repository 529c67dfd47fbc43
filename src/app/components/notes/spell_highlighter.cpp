// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/notes/spell_highlighter.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <utility>

#include "spell/spell_checker.h"
#include "spell/spell_words.h"
#include "theme.h"

namespace penwick {

// Underlines misspelt words, spreading the work over turns of the event loop so that a long
// document stays responsive. highlightBlock() asks the dictionary while mayAskDictionary() finds
// time left in the turn, and blocks it cannot finish wait in _pending for checkPending(). A timer
// is started only when _pending goes from empty to filled, so code that adds a block must check
// for emptiness first. setTypingAt() keeps the word being typed unmarked until the position moves
// on.
SpellHighlighter::SpellHighlighter(QTextDocument* document, SpellChecker& checker, QObject* parent)
    : QSyntaxHighlighter(parent), _checker(checker) {
  _mark.setUnderlineStyle(QTextCharFormat::WaveUnderline);
  _mark.setUnderlineColor(color(colors::spellingMark));
  setDocument(document);
}

void SpellHighlighter::highlightBlock(const QString& text) {
  if (!_checker.available()) return;
  // Every paragraph that gets a mark is laid out again at once: past this
  // turn's budget, paragraphs wait for the next turns, so opening a note of
  // megabytes shows it before all its marks are drawn.
  if (!mayAskDictionary()) {
    if (_pending.empty()) QTimer::singleShot(0, this, &SpellHighlighter::checkPending);
    _pending.push_back(currentBlock());
    return;
  }
  bool unfinished = false;
  // The typing position relative to this block: with the block at 100 and typing at 105, a word
  // covering 0 to 5 is skipped. A position before the block comes out negative and matches no
  // word's end.
  const int typing = _typingAt - currentBlock().position();
  for (const WordSpan& w : checkableWords(text, _checker.script())) {
    if (w.start + w.length == typing) continue;
    const QString word = text.mid(w.start, w.length);
    // Answers already known are used even when the turn's time has run out, so marks can still be
    // set for those words.
    std::optional<bool> correct = _checker.knownAnswer(word);
    if (!correct && mayAskDictionary()) correct = _checker.isCorrect(word);
    if (!correct) unfinished = true;
    else if (!*correct) setFormat(w.start, w.length, _mark);
  }
  if (!unfinished) return;
  if (_pending.empty()) QTimer::singleShot(0, this, &SpellHighlighter::checkPending);
  // The block is queued whole and checked again from its start.
  _pending.push_back(currentBlock());
}

void SpellHighlighter::setTypingAt(int position) {
  if (position == _typingAt || !document()) return;
  const QTextBlock before = _typingAt >= 0 ? document()->findBlock(_typingAt) : QTextBlock();
  // Set before the blocks are highlighted again, because highlightBlock() reads it. The old block
  // gains its mark if the word is wrong, and the new one loses it.
  _typingAt = position;
  const QTextBlock now = position >= 0 ? document()->findBlock(position) : QTextBlock();
  if (before.isValid()) rehighlightBlock(before);
  if (now.isValid() && now != before) rehighlightBlock(now);
}

bool SpellHighlighter::mayAskDictionary() {
  if (!_turn.isValid()) {
    _turn.start();
    // Runs once control returns to the event loop, so checks made in the same turn share one
    // budget and the next check starts a new one.
    QTimer::singleShot(0, this, [this] { _turn.invalidate(); });
  }
  return _turn.elapsed() < kTurnBudgetMs;
}

void SpellHighlighter::checkPending() {
  // Blocks deferred again land in a fresh list and a later turn; so do the
  // ones this turn's budget does not reach, first in line.
  std::vector<QTextBlock> blocks = std::exchange(_pending, {});
  std::size_t done = 0;
  for (; done < blocks.size() && mayAskDictionary(); ++done) {
    const QTextBlock& block = blocks[done];
    // While waiting, a block may have been removed, or the highlighter given another document.
    if (block.isValid() && block.document() == document()) rehighlightBlock(block);
  }
  if (done == blocks.size()) return;
  if (_pending.empty()) QTimer::singleShot(0, this, &SpellHighlighter::checkPending);
  // With ten blocks and time for four, the last six go ahead of those among the first four that
  // were put off again.
  _pending.insert(_pending.begin(), blocks.begin() + static_cast<std::ptrdiff_t>(done), blocks.end());
}

std::optional<SpellHighlighter::Word> SpellHighlighter::wordAt(int position) const {
  const QTextBlock block = document()->findBlock(position);
  if (!block.isValid()) return std::nullopt;
  const QString text = block.text();
  const int offset = position - block.position();
  for (const WordSpan& w : checkableWords(text, _checker.script())) {
    // The end counts as inside, so a cursor just after the last letter finds the word: one at 4
    // with length 5 matches offsets 4 to 9. The position returned is in the document, not the
    // block.
    if (offset >= w.start && offset <= w.start + w.length) return Word{block.position() + w.start, text.mid(w.start, w.length)};
  }
  return std::nullopt;
}

bool SpellHighlighter::isMisspelt(const QString& word) const { return !_checker.isCorrect(word); }

QStringList SpellHighlighter::suggestions(const QString& word) const { return _checker.suggestions(word); }

void SpellHighlighter::addToDictionary(const QString& word) {
  _checker.addToDictionary(word);
  // The word may stand in other paragraphs too, so the whole document is checked again.
  rehighlight();
}

void SpellHighlighter::ignore(const QString& word) {
  _checker.ignore(word);
  rehighlight();
}

}  // namespace penwick
