// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The store's answer to "which notes, in which order": a count and the
// summary at each position, newest createdAt first. Cheap to make and to copy
// (it shares the store's summaries and, unnarrowed, its order), so a list asks
// for the rows it paints and nothing is copied per note.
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

class NoteRows {
 public:
  // Every summary the store has made since it last read the journal whole, by slot.
  using Table = std::deque<NoteSummary>;
  using Order = std::vector<std::uint32_t>;

  NoteRows();

  std::size_t size() const { return _order->size(); }
  bool empty() const { return _order->empty(); }
  // The summary at `row` (0 is the newest). Summaries show the store's latest
  // writes; which notes are listed, and where, is fixed when the rows are made.
  const NoteSummary& operator[](std::size_t row) const { return (*_table)[(*_order)[row]]; }
  // The row of the note with this uuid, or none.
  std::optional<std::size_t> indexOf(std::string_view uuid) const;
  // When these rows are `before` with notes added at the head (or the very
  // same notes), how many were added; none otherwise.
  std::optional<std::size_t> addedAtHead(const NoteRows& before) const;

  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = NoteSummary;
    using difference_type = std::ptrdiff_t;
    using pointer = const NoteSummary*;
    using reference = const NoteSummary&;
    Iterator() = default;
    Iterator(const NoteRows* rows, std::size_t at) : _rows(rows), _at(at) {}
    reference operator*() const { return (*_rows)[_at]; }
    pointer operator->() const { return &(*_rows)[_at]; }
    Iterator& operator++() { return ++_at, *this; }
    Iterator operator++(int) { return {_rows, _at++}; }
    bool operator==(const Iterator& o) const { return _at == o._at; }

   private:
    const NoteRows* _rows = nullptr;
    std::size_t _at = 0;
  };
  Iterator begin() const { return {this, 0}; }
  Iterator end() const { return {this, size()}; }

 private:
  friend class NotesProvider;
  NoteRows(std::shared_ptr<const Table> table, std::shared_ptr<const Order> order)
      : _table(std::move(table)), _order(std::move(order)) {}

  std::shared_ptr<const Table> _table;
  std::shared_ptr<const Order> _order;
};

}  // namespace penwick
