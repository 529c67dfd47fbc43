// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The diary note as stored (Note) and the notes workspace's editable copy (NoteItem).
#include <memory>
#include <optional>
#include <string>

#include "base/date_time.h"

namespace penwick {

struct NoteItem;

struct Note {
  std::string uuid;
  DateTime createdAt{};
  DateTime updatedAt{};
  std::string text;
  std::optional<std::string> title;
  std::optional<std::string> sentimentLabel;
  std::optional<double> sentimentScore;
  std::optional<std::string> emotionLabel;
  std::optional<double> emotionScore;
  std::optional<std::string> actualSentimentLabel;
  std::optional<std::string> actualEmotionLabel;
  std::optional<DateTime> predictionUpdatedAt;

  // The user's label wins over the prediction.
  std::optional<std::string> emotion() const { return actualEmotionLabel ? actualEmotionLabel : emotionLabel; }
  std::optional<std::string> sentiment() const {
    return actualSentimentLabel ? actualSentimentLabel : sentimentLabel;
  }

  std::shared_ptr<NoteItem> toItem() const;

  bool operator==(const Note&) const = default;
};

// Live notes are shared: every list holding one sees the store's later writes.
using NotePtr = std::shared_ptr<Note>;

struct NoteItem {
  std::string uuid;
  DateTime createdAt{};
  DateTime updatedAt{};
  std::string text;
  std::optional<std::string> title;
  std::optional<std::string> sentimentLabel;
  std::optional<double> sentimentScore;
  std::optional<std::string> emotionLabel;
  std::optional<double> emotionScore;
  std::optional<DateTime> predictionUpdatedAt;
  std::optional<std::string> emotion;

  // A new stand-alone note; user-given labels and `emotion` are not carried back.
  Note toNote() const;
  // "NOTEITEM id: uuid: …, text: …, createdAt: …, updatedAt: …"
  std::string toString() const;
};

using NoteItemPtr = std::shared_ptr<NoteItem>;

}  // namespace penwick
