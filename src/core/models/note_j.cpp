#include "models/note_j.h"

#include <stdexcept>

namespace penwick {

// Placeholder until the import record lands.
Note NoteJ::fromListRow(const Dict&, const std::vector<std::string>&) { throw std::runtime_error("import is not available"); }
Note NoteJ::fromJson(const Dict&) { throw std::runtime_error("import is not available"); }

}  // namespace penwick
