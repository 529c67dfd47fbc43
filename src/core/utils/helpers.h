#pragma once
// Everything of utils/ the rest of the program reaches for, in one include:
// vocabularies, paths, the clock and ids, display text, file reading and
// diagnostics.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "utils/clock_and_ids.h"
#include "utils/diagnostics.h"
#include "utils/display_text.h"
#include "utils/file_reading.h"
#include "utils/paths.h"
#include "utils/vocabulary.h"

namespace penwick {

// Model key ("emotion", "sentiment") to the address of that model's loaded
// TensorFlow Lite instance, in that order.
using ModelAddresses = std::vector<std::pair<std::string, std::int64_t>>;

}  // namespace penwick
