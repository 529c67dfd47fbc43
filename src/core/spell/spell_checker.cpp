// SPDX-License-Identifier: GPL-3.0-or-later
#include <enchant.h>

#include "spell/spell_checker.h"

#include <QLocale>

#include <future>
#include <mutex>

#include "spell/spell_words.h"

namespace penwick {

namespace {

// Answers whether words are spelled correctly, using the first Enchant dictionary that loads from
// an ordered list of language tags. The shared checker is built once on a background thread, and
// whoever asks for it waits until it is ready. Answers are cached per word as typed, and any
// change to the accepted words empties that cache. With no dictionary, every word counts as
// correct and nothing is suggested.
constexpr std::size_t kMaxCachedWords = 100000;

// The once flag guards the only assignment of the future. It is a shared one because each call of
// forUser() gets from it, which a plain future allows just once.
std::once_flag userOnce;
std::shared_future<SpellChecker*>& userChecker() {
  static std::shared_future<SpellChecker*> checker;
  return checker;
}

// Dictionaries spell the apostrophe as ASCII.
QByteArray forDictionary(const QString& word) {
  // Typographic apostrophes become ASCII, so "don’t" is looked up as "don't". The cache still keys
  // on the word as typed, so the two forms have separate entries.
  QString w = word;
  w.replace(QChar(0x2019), u'\'').replace(QChar(0x02BC), u'\'');
  return w.toUtf8();
}

}  // namespace

SpellChecker::SpellChecker(const QStringList& languages) : _broker(enchant_broker_init()) {
  if (!_broker) return;
  for (const QString& language : languages) {
    const QByteArray tag = language.toUtf8();
    if (!enchant_broker_dict_exists(_broker, tag.constData())) continue;
    // A dictionary that is listed may still fail to load; the next language is then tried.
    _dict = enchant_broker_request_dict(_broker, tag.constData());
    if (!_dict) continue;
    _language = language;
    _script = scriptOfLanguage(language);
    break;
  }
}

SpellChecker::~SpellChecker() {
  // The dictionary belongs to the broker, so it must be released first.
  if (_dict) enchant_broker_free_dict(_broker, _dict);
  if (_broker) enchant_broker_free(_broker);
}

void SpellChecker::prepareForUser() {
  std::call_once(userOnce, [] {
    userChecker() = std::async(std::launch::async, [languages = languagesFor(QLocale::system().uiLanguages())] {
                      // Held until the program ends, like every resource it loads once.
                      return new SpellChecker(languages);
                    }).share();
  });
}

SpellChecker& SpellChecker::forUser() {
  prepareForUser();
  // Blocks while the dictionary is loading; calling prepareForUser() early shortens that wait.
  return *userChecker().get();
}

QStringList SpellChecker::languagesFor(const QStringList& uiLanguages) {
  QStringList tags;
  auto add = [&tags](const QString& tag) {
    if (!tag.isEmpty() && !tags.contains(tag)) tags.append(tag);
  };
  for (QString ui : uiLanguages) {
    ui.replace(u'-', u'_');
    ui = ui.section(u'.', 0, 0).section(u'@', 0, 0);  // "de_DE.UTF-8", "sr_RS@latin"
    if (ui.isEmpty() || ui == u"C" || ui == u"POSIX") continue;
    // "zh_Hant_TW": the dictionary is named after language and region.
    const QStringList parts = ui.split(u'_');
    // "zh-Hant-TW" yields zh_TW, zh_Hant_TW, zh and finally en_US; "de_DE.UTF-8" yields de_DE, de,
    // en_US. The order matters, since the constructor stops at the first tag that works.
    if (parts.size() == 3) add(parts[0] + u'_' + parts[2]);
    add(ui);
    add(parts[0]);
  }
  add(QStringLiteral("en_US"));
  return tags;
}

bool SpellChecker::isCorrect(const QString& word) {
  if (!_dict || word.isEmpty()) return true;
  if (auto it = _known.find(word); it != _known.end()) return it->second;
  const QByteArray utf8 = forDictionary(word);
  // Enchant returns 0 for a word it accepts, a positive number for an unknown one and a negative
  // one on error, so an error counts as misspelled.
  const bool correct = enchant_dict_check(_dict, utf8.constData(), utf8.size()) == 0;
  // The full cache is dropped whole, which bounds memory without tracking the age of entries.
  if (_known.size() >= kMaxCachedWords) _known.clear();
  _known.emplace(word, correct);
  return correct;
}

// Never asks the dictionary: an empty result means the word must still go through isCorrect().
std::optional<bool> SpellChecker::knownAnswer(const QString& word) const {
  if (!_dict || word.isEmpty()) return true;
  if (auto it = _known.find(word); it != _known.end()) return it->second;
  return std::nullopt;
}

QStringList SpellChecker::suggestions(const QString& word, int max) {
  QStringList out;
  if (!_dict || word.isEmpty()) return out;
  const QByteArray utf8 = forDictionary(word);
  std::size_t count = 0;
  char** list = enchant_dict_suggest(_dict, utf8.constData(), utf8.size(), &count);
  for (std::size_t i = 0; i < count && out.size() < max; ++i) {
    const QString s = QString::fromUtf8(list[i]);
    // Repeats are skipped and do not count towards the limit.
    if (!out.contains(s)) out.append(s);
  }
  if (list) enchant_dict_free_string_list(_dict, list);
  return out;
}

void SpellChecker::addToDictionary(const QString& word) {
  if (!_dict || word.isEmpty()) return;
  const QByteArray utf8 = forDictionary(word);
  enchant_dict_add(_dict, utf8.constData(), utf8.size());
  _known.clear();  // other spellings of the word ("Word", "WORD") change too
}

void SpellChecker::ignore(const QString& word) {
  if (!_dict || word.isEmpty()) return;
  const QByteArray utf8 = forDictionary(word);
  enchant_dict_add_to_session(_dict, utf8.constData(), utf8.size());
  // The word is accepted for this session only, but a cached "misspelled" would still hide that,
  // so the answers go here too.
  _known.clear();
}

}  // namespace penwick
