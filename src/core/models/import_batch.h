// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Imported notes reach the store a batch at a time. A batch that cannot be
// stored whole says which of its notes failed and why; every note before that
// one is stored.
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "models/note.h"

namespace penwick {

class ImportBatchError : public std::runtime_error {
 public:
  ImportBatchError(std::size_t index, const std::string& why) : std::runtime_error(why), _index(index) {}
  // The failing note's position in its batch.
  std::size_t index() const { return _index; }

 private:
  std::size_t _index;
};

// Stores a batch of imported notes in order (NotesProvider::importNotes), or
// throws ImportBatchError.
using StoreBatch = std::function<void(const std::vector<Note>& notes)>;

}  // namespace penwick
