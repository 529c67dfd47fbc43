// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Model vocabularies: "token id" text files read into a map.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace penwick {

// Token text (exact, case-sensitive) to id.
using Vocab = std::unordered_map<std::string, std::int64_t>;
// Vocabularies never change after loading; requests share them instead of copying.
using VocabPtr = std::shared_ptr<const Vocab>;
// Model key to vocabulary, in the order of the models. A null entry is not a vocabulary.
using VocabDicts = std::vector<std::pair<std::string, VocabPtr>>;

// Parses vocabulary text: one "token id" per line, cut at single spaces, lines
// trimmed, later duplicates win. A line outside that format rejects the whole
// text with an error naming `name` and the line number; only the empty piece
// after a final line break is skipped.
Vocab parseVocab(std::string_view text, const std::string& name);
// Reads and parses a vocabulary file. Throws std::runtime_error naming the file.
Vocab loadVocab(const std::filesystem::path& path);

}  // namespace penwick
