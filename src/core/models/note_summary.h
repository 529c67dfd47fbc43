// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One note as lists, counts and charts need it: everything but the whole text.
// The store keeps one per note in memory; the whole note is read from the
// journal when it is opened, exported or classified.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "models/note.h"

namespace penwick {

// A label's text, kept once however many notes carry it (a pointer to a shared
// copy, so 100,000 notes cost no 100,000 strings). Compares by text.
class Label {
 public:
  Label() = default;
  Label(const std::optional<std::string>& text);  // NOLINT: a label is its text
  explicit Label(std::string_view text);

  explicit operator bool() const { return _text != nullptr; }
  const std::string& operator*() const { return *_text; }
  const std::string* operator->() const { return _text; }
  std::optional<std::string> value() const { return _text ? std::optional(*_text) : std::nullopt; }

  // Two labels of the same text share one copy.
  bool operator==(const Label& other) const { return _text == other._text; }
  bool operator==(std::string_view text) const { return _text && *_text == text; }

 private:
  const std::string* _text = nullptr;
};

struct NoteSummary {
  // The first line of the text is kept up to this many UTF-16 code units:
  // more than the widest row shows.
  static constexpr int kFirstLineUnits = 160;

  std::int64_t rowid = 0;  // the journal's row, as the search index names it
  std::string uuid;
  DateTime createdAt{};
  DateTime updatedAt{};
  std::optional<std::string> title;
  // The start of the text's first line (before "\n", "\r\n" or "\r"), at most
  // kFirstLineUnits UTF-16 units and never a split character.
  std::string firstLine;
  // The text holds something to classify (see hasWords).
  bool hasWords = false;
  Label sentimentLabel;
  Label emotionLabel;
  Label actualSentimentLabel;
  Label actualEmotionLabel;

  // The user's label wins over the prediction.
  Label emotion() const { return actualEmotionLabel ? actualEmotionLabel : emotionLabel; }
  Label sentiment() const { return actualSentimentLabel ? actualSentimentLabel : sentimentLabel; }

  bool operator==(const NoteSummary&) const = default;
};

// The summary of a note (hasWords and firstLine from `note.text`).
NoteSummary summarize(const Note& note, std::int64_t rowid);
// Makes `summary` that of `note`, leaving its uuid and rowid as they are.
void summarizeInto(NoteSummary& summary, const Note& note);

}  // namespace penwick
