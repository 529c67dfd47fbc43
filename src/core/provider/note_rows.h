// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The store's answer to "which notes, in which order": a count and the
// summary at each position, newest createdAt first. Cheap to make and to copy:
// it shares the store's summaries and its order, and a narrowed list (a
// search, a filter) only marks which positions of that order it takes, a bit
// each, so a list asks for the rows it paints and nothing is copied per note.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "models/note_summary.h"

namespace penwick {

class NotesProvider;

// Which positions of an order a narrowed list takes: a bit per position and,
// per 64 of them, how many were taken before, so the position of the n-th
// row is found in a few steps.
class RowPicks {
 public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  explicit RowPicks(std::size_t positions = 0) : _positions(positions), _bits((positions + 63) / 64) {}

  void pick(std::size_t position) { _bits[position >> 6] |= std::uint64_t{1} << (position & 63); }
  void drop(std::size_t position) { _bits[position >> 6] &= ~(std::uint64_t{1} << (position & 63)); }
  bool picked(std::size_t position) const { return (_bits[position >> 6] >> (position & 63)) & 1; }
  // Counts what was picked; call once picking is done, before the reads below.
  void finish();

  std::size_t count() const { return _count; }
  // The position of the `row`-th picked one (row < count()).
  std::size_t position(std::size_t row) const;
  // The first picked position at or after `from`, or npos.
  std::size_t next(std::size_t from) const;

  bool operator==(const RowPicks& other) const { return _positions == other._positions && _bits == other._bits; }

 private:
  std::size_t _positions;
  std::vector<std::uint64_t> _bits;
  std::vector<std::uint32_t> _before;  // picked before each word of _bits
  std::size_t _count = 0;
};

class NoteRows {
 public:
  // Every summary the store has made since it last read the journal whole, by slot.
  using Table = std::deque<NoteSummary>;
  using Order = std::vector<std::uint32_t>;

  NoteRows();

  std::size_t size() const { return _picks ? _picks->count() : _order->size(); }
  bool empty() const { return size() == 0; }
  // The summary at `row` (0 is the newest). Summaries show the store's latest
  // writes; which notes are listed, and where, is fixed when the rows are made.
  const NoteSummary& operator[](std::size_t row) const { return (*_table)[slot(row)]; }
  // The row of the note with this uuid, or none.
  std::optional<std::size_t> indexOf(std::string_view uuid) const;
  // When these rows are `before` with notes added at the head (or the very
  // same notes), how many were added; none otherwise.
  std::optional<std::size_t> addedAtHead(const NoteRows& before) const;

  // Walks the rows in order, a position of the store's order at a time.
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = NoteSummary;
    using difference_type = std::ptrdiff_t;
    using pointer = const NoteSummary*;
    using reference = const NoteSummary&;
    Iterator() = default;
    Iterator(const NoteRows* rows, std::size_t at);
    reference operator*() const { return (*_rows->_table)[slot()]; }
    pointer operator->() const { return &**this; }
    Iterator& operator++();
    Iterator operator++(int) {
      Iterator was = *this;
      ++*this;
      return was;
    }
    bool operator==(const Iterator& o) const { return _at == o._at; }
    std::uint32_t slot() const { return (*_rows->_order)[_position]; }

   private:
    const NoteRows* _rows = nullptr;
    std::size_t _at = 0;        // the row
    std::size_t _position = 0;  // its place in the store's order
  };
  Iterator begin() const { return {this, 0}; }
  Iterator end() const { return {this, size()}; }

 private:
  friend class NotesProvider;
  NoteRows(std::shared_ptr<const Table> table, std::shared_ptr<const Order> order,
           std::shared_ptr<const RowPicks> picks = nullptr)
      : _table(std::move(table)), _order(std::move(order)), _picks(std::move(picks)) {}
  std::uint32_t slot(std::size_t row) const { return (*_order)[_picks ? _picks->position(row) : row]; }

  std::shared_ptr<const Table> _table;
  std::shared_ptr<const Order> _order;
  std::shared_ptr<const RowPicks> _picks;  // none: every position of the order
};

}  // namespace penwick
