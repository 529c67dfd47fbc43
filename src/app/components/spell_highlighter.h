#pragma once
// Draws a red wavy line under misspelt words. Only the formats drawn over the
// text change: never the text, nor the undo history. Qt hands it just the
// paragraphs an edit touched, and the checker remembers each word's answer.
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

#include <optional>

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

 protected:
  void highlightBlock(const QString& text) override;

 private:
  SpellChecker& _checker;
  QTextCharFormat _mark;
};

}  // namespace penwick
