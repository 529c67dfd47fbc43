// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One rendering's rows of the notes page: the store's rows (summaries, in
// order) and, made only for the rows that need them, the whole text of the
// rows in view (a search shows the words around the match) and the NoteItem of
// a row opened. A new rendering makes a new NoteItemCache, so its items are
// fresh, while a list of 100,000 notes costs nothing per note.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "models/note.h"
#include "models/note_summary.h"
#include "provider/note_rows.h"

namespace penwick {

class NoteItemCache {
 public:
  // Reads a note whole from the store; none when it is gone.
  using Fetch = std::function<std::optional<Note>(const std::string& uuid)>;
  // `beforeMake` runs before an item is made, so it can first store what is
  // still waiting to be saved; `adjust` sees each item as it is made (to put
  // in text not stored yet).
  explicit NoteItemCache(NoteRows rows = {}, Fetch fetch = {}, std::function<void()> beforeMake = {},
                         std::function<void(NoteItem&)> adjust = {});

  size_t size() const { return _rows.size(); }
  const NoteRows& rows() const { return _rows; }
  const NoteSummary& note(size_t row) const { return _rows[row]; }
  // The row's whole text, read when first asked for; the first line when it
  // cannot be read.
  const std::string& text(size_t row);
  // The row's item for this rendering, or null when the note is gone.
  NoteItemPtr item(size_t row);

 private:
  NoteRows _rows;
  Fetch _fetch;
  std::unordered_map<size_t, NoteItemPtr> _items;  // only the rows opened
  std::unordered_map<size_t, std::string> _texts;  // only rows painted while searching
  std::function<void()> _beforeMake;
  std::function<void(NoteItem&)> _adjust;
};

using NoteItemCachePtr = std::shared_ptr<NoteItemCache>;

}  // namespace penwick
