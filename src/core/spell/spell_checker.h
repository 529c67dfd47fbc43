// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Spelling through Enchant, the desktop's shared spelling service: its
// dictionaries and the user's personal word list are the ones every other
// program uses. Without a dictionary every word counts as correct.
#include <QString>
#include <QStringList>
#include <unicode/uscript.h>

#include <optional>
#include <unordered_map>

typedef struct str_enchant_broker EnchantBroker;
typedef struct str_enchant_dict EnchantDict;

namespace penwick {

class SpellChecker {
 public:
  static constexpr int kMaxSuggestions = 5;

  // Opens the first of `languages` ("de_DE", "en") that has a dictionary.
  explicit SpellChecker(const QStringList& languages);
  ~SpellChecker();
  SpellChecker(const SpellChecker&) = delete;
  SpellChecker& operator=(const SpellChecker&) = delete;

  // The one checker of the program, for the user's languages. Loading a
  // dictionary takes tens of milliseconds: prepareForUser starts it on a thread
  // of its own, and forUser waits for it (or loads it) when first needed.
  static void prepareForUser();
  static SpellChecker& forUser();
  // Dictionary tags to try for the locale's UI languages ("de-DE", "de"), ending with en_US.
  static QStringList languagesFor(const QStringList& uiLanguages);

  bool available() const { return _dict != nullptr; }
  QString language() const { return _language; }
  UScriptCode script() const { return _script; }

  bool isCorrect(const QString& word);
  // The answer when it is at hand without asking the dictionary.
  std::optional<bool> knownAnswer(const QString& word) const;
  QStringList suggestions(const QString& word, int max = kMaxSuggestions);
  // Into the personal word list, which outlives the program.
  void addToDictionary(const QString& word);
  // Correct until the program ends.
  void ignore(const QString& word);

 private:
  EnchantBroker* _broker = nullptr;
  EnchantDict* _dict = nullptr;
  QString _language;
  UScriptCode _script = USCRIPT_LATIN;
  std::unordered_map<QString, bool> _known;  // word → correct, asked once
};

}  // namespace penwick
