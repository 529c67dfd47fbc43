// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Inputs that scripts/bench makes once and hands to both sides of a peer
// comparison: $PENWICK_BENCH_DATA/corpus.txt (one text per line),
// notes.txt and length_<words>.txt (notes separated by the byte 0x1E).
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_reading.h"

namespace penwick::bench {

inline std::filesystem::path dataFile(const std::string& name) {
  const char* dir = std::getenv("PENWICK_BENCH_DATA");
  if (!dir || !*dir) throw std::runtime_error("PENWICK_BENCH_DATA is not set (scripts/bench sets it)");
  return std::filesystem::path(dir) / name;
}

inline std::vector<std::string> splitAt(std::string_view text, char separator) {
  std::vector<std::string> parts;
  if (!text.empty() && text.back() == separator) text.remove_suffix(1);
  for (std::size_t pos = 0; pos <= text.size();) {
    std::size_t end = text.find(separator, pos);
    if (end == std::string_view::npos) end = text.size();
    parts.emplace_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return parts;
}

inline std::vector<std::string> corpusLines() { return splitAt(readFile(dataFile("corpus.txt")), '\n'); }
inline std::vector<std::string> notes(const std::string& name) { return splitAt(readFile(dataFile(name)), '\x1e'); }

}  // namespace penwick::bench
