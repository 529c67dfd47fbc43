// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/notes/note_item_cache.h"

namespace penwick {

NoteItemCache::NoteItemCache(Notes notes, std::function<void()> beforeMake, std::function<void(NoteItem&)> adjust)
    : _notes(notes ? std::move(notes) : std::make_shared<const std::vector<NotePtr>>()),
      _beforeMake(std::move(beforeMake)),
      _adjust(std::move(adjust)) {}

NoteItemPtr NoteItemCache::item(size_t row) {
  if (row >= _notes->size()) return nullptr;
  auto it = _items.find(row);
  if (it != _items.end()) return it->second;
  if (_beforeMake) _beforeMake();
  NoteItemPtr item = (*_notes)[row]->toItem();
  if (_adjust) _adjust(*item);
  return _items[row] = std::move(item);
}

}  // namespace penwick
