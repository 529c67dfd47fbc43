// SPDX-License-Identifier: GPL-3.0-or-later
#include "provider/note_rows.h"

#include <algorithm>
#include <bit>

namespace penwick {

// Finds the rows of a narrowed list and compares two lists. finish must follow the last pick or
// drop, since count and position rely on its running totals, while next reads the bits alone. An
// iterator uses position once to find its start and next for each step after, so a walk does not
// search anew per row.
void RowPicks::finish() {
  _before.resize(_bits.size());
  std::uint32_t total = 0;
  for (std::size_t w = 0; w < _bits.size(); ++w) {
    // Three picks in the first word and two in the second give _before 0, 3 and a count of 5.
    _before[w] = total;
    total += static_cast<std::uint32_t>(std::popcount(_bits[w]));
  }
  _count = total;
}

std::size_t RowPicks::position(std::size_t row) const {
  // The last word with fewer picked before it than `row`, then the bit within it.
  const auto w = static_cast<std::size_t>(
      std::upper_bound(_before.begin(), _before.end(), static_cast<std::uint32_t>(row)) - _before.begin() - 1);
  std::uint64_t bits = _bits[w];
  // Each round clears the lowest set bit. With _before 0, 3, 3 and row 3, the search takes the
  // last of the equal totals, word 2, past the empty word 1; nothing is skipped and its lowest bit
  // is the answer.
  for (std::size_t skip = row - _before[w]; skip; --skip) bits &= bits - 1;
  return w * 64 + static_cast<std::size_t>(std::countr_zero(bits));
}

std::size_t RowPicks::next(std::size_t from) const {
  if (from >= _positions) return npos;
  std::size_t w = from >> 6;
  // Masks off the bits below `from`: 70 is word 1, bit 6, so bits 0 to 5 are cleared.
  std::uint64_t bits = _bits[w] & (~std::uint64_t{0} << (from & 63));
  while (!bits) {
    if (++w == _bits.size()) return npos;
    bits = _bits[w];
  }
  return w * 64 + static_cast<std::size_t>(std::countr_zero(bits));
}

NoteRows::NoteRows() : _table(std::make_shared<const Table>()), _order(std::make_shared<const Order>()) {}

NoteRows::Iterator::Iterator(const NoteRows* rows, std::size_t at) : _rows(rows), _at(at) {
  if (at < rows->size()) _position = rows->_picks ? rows->_picks->position(at) : at;
}

NoteRows::Iterator& NoteRows::Iterator::operator++() {
  ++_at;
  // After the last pick this is npos, but _at then equals size(), so the iterator equals end() and
  // must not be read.
  _position = _rows->_picks ? _rows->_picks->next(_position + 1) : _at;
  return *this;
}

std::optional<std::size_t> NoteRows::indexOf(std::string_view uuid) const {
  std::size_t row = 0;
  for (const NoteSummary& note : *this) {
    if (note.uuid == uuid) return row;
    ++row;
  }
  return std::nullopt;
}

std::optional<std::size_t> NoteRows::addedAtHead(const NoteRows& before) const {
  // A slot names the same note only within one table.
  if (_table != before._table || size() < before.size()) return std::nullopt;
  if (_order == before._order) {
    // Over one order, rows that take every note, or the same picks, are the same rows.
    const auto takesAll = [](const NoteRows& r) { return !r._picks || r._picks->count() == r._order->size(); };
    if ((takesAll(*this) && takesAll(before)) || (_picks && before._picks && *_picks == *before._picks)) return 0;
  }
  // The rows before must be the last of these, slot for slot.
  const std::size_t added = size() - before.size();
  // With 5 rows now and 3 before, added is 2, and rows 2, 3 and 4 must match the earlier 0, 1 and
  // 2.
  Iterator now(this, added);
  for (Iterator then = before.begin(); then != before.end(); ++then, ++now)
    if (now.slot() != then.slot()) return std::nullopt;
  return added;
}

}  // namespace penwick
