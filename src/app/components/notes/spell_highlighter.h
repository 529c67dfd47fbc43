// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Draws a red wavy line under misspelt words. Only the formats drawn over the
// text change: never the text, nor the undo history. Qt hands it just the
// paragraphs an edit touched, and the checker remembers each word's answer.
// Asking the dictionary about new words, and marking them, gets a few
// milliseconds per turn of the event loop; paragraphs left over are finished
// in the next turns, so a long note opens without a stall.
#include <QElapsedTimer>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextCharFormat>

#include <optional>
#include <vector>

namespace penwick {

class SpellChecker;

class SpellHighlighter : public QSyntaxHighlighter {
  Q_OBJECT
 public:
  SpellHighlighter(QTextDocument* document, SpellChecker& checker, QObject* parent);

  struct Word {
    int position = 0;  // in the document
    QString text;
  };
  // The checkable word that `position` is in or right after.
  std::optional<Word> wordAt(int position) const;
  bool isMisspelt(const QString& word) const;
  QStringList suggestions(const QString& word) const;
  void addToDictionary(const QString& word);
  void ignore(const QString& word);
  // Paragraphs still waiting for words the dictionary has not been asked about.
  bool hasPendingChecks() const { return !_pending.empty(); }
  // Where the user is typing: the word that ends there is not finished and
  // gets no mark yet. -1 when nobody is typing.
  void setTypingAt(int position);

 protected:
  void highlightBlock(const QString& text) override;

 private:
  static constexpr int kTurnBudgetMs = 6;

  bool mayAskDictionary();
  void checkPending();

  SpellChecker& _checker;
  QTextCharFormat _mark;
  QElapsedTimer _turn;  // since this turn's first question to the dictionary
  std::vector<QTextBlock> _pending;
  int _typingAt = -1;
};

}  // namespace penwick
