// SPDX-License-Identifier: GPL-3.0-or-later
#include "models/note_summary.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>

#include "base/display_text.h"
#include "base/words.h"

namespace penwick {

namespace {

// Every label text ever seen, once; never freed, so a Label stays valid.
const std::string* intern(std::string_view text) {
  // is_transparent here, together with std::equal_to<>, lets find take the string_view without
  // building a string first.
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  static std::mutex mutex;
  static auto* texts = new std::unordered_set<std::string, Hash, std::equal_to<>>();
  // Held over both lookup and insertion, so threads that bring the same new text end up with one
  // copy.
  std::lock_guard lock(mutex);
  auto it = texts->find(text);
  if (it == texts->end()) it = texts->emplace(text).first;
  // Elements of an unordered_set stay put when it rehashes, so this address remains valid; Label
  // equality compares these addresses.
  return &*it;
}

}  // namespace

// An absent text gives a null label, but an empty one is interned and tests true.
Label::Label(const std::optional<std::string>& text) : _text(text ? intern(*text) : nullptr) {}
Label::Label(std::string_view text) : _text(intern(text)) {}

void summarizeInto(NoteSummary& s, const Note& note) {
  s.createdAt = note.createdAt;
  s.updatedAt = note.updatedAt;
  s.title = note.title;
  s.firstLine = firstLine(note.text, NoteSummary::kFirstLineUnits);
  s.hasWords = hasWords(note.text);
  s.sentimentLabel = note.sentimentLabel;
  s.emotionLabel = note.emotionLabel;
  s.actualSentimentLabel = note.actualSentimentLabel;
  s.actualEmotionLabel = note.actualEmotionLabel;
}

NoteSummary summarize(const Note& note, std::int64_t rowid) {
  NoteSummary s;
  s.rowid = rowid;
  s.uuid = note.uuid;
  summarizeInto(s, note);
  return s;
}

}  // namespace penwick
