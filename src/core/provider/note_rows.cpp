// SPDX-License-Identifier: GPL-3.0-or-later
#include "provider/note_rows.h"

#include <algorithm>

namespace penwick {

NoteRows::NoteRows() : _table(std::make_shared<const Table>()), _order(std::make_shared<const Order>()) {}

std::optional<std::size_t> NoteRows::indexOf(std::string_view uuid) const {
  for (std::size_t row = 0; row < size(); ++row)
    if ((*this)[row].uuid == uuid) return row;
  return std::nullopt;
}

std::optional<std::size_t> NoteRows::addedAtHead(const NoteRows& before) const {
  if (_table != before._table) return std::nullopt;
  if (_order == before._order) return 0;
  const Order& now = *_order;
  const Order& then = *before._order;
  if (now.size() < then.size() || !std::equal(then.begin(), then.end(), now.end() - std::ptrdiff_t(then.size())))
    return std::nullopt;
  return now.size() - then.size();
}

}  // namespace penwick
