// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A lazy cache of the items on display of one rendering of the notes page: one
// NoteItem per note, each made by toItem the first time it is asked for and the
// same object afterwards. A new rendering makes a new NoteItemCache, so its items are fresh,
// while a list of 100,000 notes costs nothing until a row is opened.
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "models/note.h"

namespace penwick {

class NoteItemCache {
 public:
  // `beforeMake` runs before an item is made, so it can first store what is
  // still waiting to be saved.
  using Notes = std::shared_ptr<const std::vector<NotePtr>>;
  // The list is shared, not copied: a rendering of 100,000 notes costs no copy.
  // `adjust` sees each item as it is made (to put in text not stored yet).
  explicit NoteItemCache(Notes notes = {}, std::function<void()> beforeMake = {},
                    std::function<void(NoteItem&)> adjust = {});

  size_t size() const { return _notes->size(); }
  const std::vector<NotePtr>& notes() const { return *_notes; }
  const Note& note(size_t row) const { return *(*_notes)[row]; }
  // The row's item for this rendering.
  NoteItemPtr item(size_t row);

 private:
  Notes _notes;
  std::unordered_map<size_t, NoteItemPtr> _items;  // only the rows opened
  std::function<void()> _beforeMake;
  std::function<void(NoteItem&)> _adjust;
};

using NoteItemCachePtr = std::shared_ptr<NoteItemCache>;

}  // namespace penwick
