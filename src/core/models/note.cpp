// SPDX-License-Identifier: GPL-3.0-or-later
#include "models/note.h"

namespace penwick {

// Copies a stored note into an item for editing and builds a plain note from such an item again,
// field by field.
std::shared_ptr<NoteItem> Note::toItem() const {
  // The initialiser goes by position, so its values must keep the order of NoteItem's fields;
  // emotion() comes last and settles user label against prediction.
  return std::make_shared<NoteItem>(NoteItem{uuid, createdAt, updatedAt, text, title, sentimentLabel, sentimentScore,
                                             emotionLabel, emotionScore, predictionUpdatedAt, emotion()});
}

Note NoteItem::toNote() const {
  Note n;
  n.uuid = uuid;
  n.createdAt = createdAt;
  n.updatedAt = updatedAt;
  n.text = text;
  n.title = title;
  n.sentimentLabel = sentimentLabel;
  n.sentimentScore = sentimentScore;
  n.emotionLabel = emotionLabel;
  n.emotionScore = emotionScore;
  n.predictionUpdatedAt = predictionUpdatedAt;
  return n;
}

std::string NoteItem::toString() const {
  return "NOTEITEM id: uuid: " + uuid + ", text: " + text + ", createdAt: " + formatDateTime(createdAt) +
         ", updatedAt: " + formatDateTime(updatedAt);
}

}  // namespace penwick
