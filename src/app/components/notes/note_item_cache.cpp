// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/notes/note_item_cache.h"

#include <exception>

namespace penwick {

namespace {
// Texts kept at once: a few screens of rows.
constexpr size_t kKeptTexts = 256;
}  // namespace

NoteItemCache::NoteItemCache(NoteRows rows, Fetch fetch, std::function<void()> beforeMake,
                             std::function<void(NoteItem&)> adjust)
    : _rows(std::move(rows)), _fetch(std::move(fetch)), _beforeMake(std::move(beforeMake)), _adjust(std::move(adjust)) {}

const std::string& NoteItemCache::text(size_t row) {
  auto it = _texts.find(row);
  if (it != _texts.end()) return it->second;
  if (_texts.size() >= kKeptTexts) _texts.clear();
  std::optional<Note> note;
  try {
    if (_fetch) note = _fetch(_rows[row].uuid);
  } catch (const std::exception&) {
    // The row keeps its first line; the open note says what went wrong.
  }
  return _texts[row] = note ? std::move(note->text) : _rows[row].firstLine;
}

NoteItemPtr NoteItemCache::item(size_t row) {
  if (row >= _rows.size()) return nullptr;
  auto it = _items.find(row);
  if (it != _items.end()) return it->second;
  if (_beforeMake) _beforeMake();
  std::optional<Note> note = _fetch ? _fetch(_rows[row].uuid) : std::nullopt;
  if (!note) return nullptr;
  NoteItemPtr item = note->toItem();
  if (_adjust) _adjust(*item);
  return _items[row] = std::move(item);
}

}  // namespace penwick
