#pragma once
// General-purpose routines: vocabularies, where files live, time, identifiers,
// and the two display helpers of the notes list.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "models/note.h"

namespace penwick {

// Token text (exact, case-sensitive) to id.
using Vocab = std::unordered_map<std::string, std::int64_t>;
// Vocabularies never change after loading; requests share them instead of copying.
using VocabPtr = std::shared_ptr<const Vocab>;

// Parses vocabulary text: one "token id" per line, cut at single spaces, lines
// trimmed, later duplicates win. A line outside that format rejects the whole
// text with an error naming `name` and the line number; only the empty piece
// after a final line break is skipped.
Vocab parseVocab(std::string_view text, const std::string& name);
// Reads and parses a vocabulary file. Throws std::runtime_error naming the file.
Vocab loadVocab(const std::filesystem::path& path);

// The folder that holds the shipped "assets/": beside the program in a build
// tree, or <prefix>/share/penwick when installed.
std::filesystem::path assetRoot();
// Fonts shipped beside the assets (fa-solid-900.ttf).
std::filesystem::path fontDir();

// $XDG_DATA_HOME (or ~/.local/share) / penwick / Penwick.dev; not created.
std::filesystem::path dataDir();
// dataDir(), created with missing parents, mode 0700. Throws on failure.
std::filesystem::path getAppSupportDir();

DateTime currentDateTime();
// Random version-4 UUID, 36 characters, lower-case hex.
std::string randomString();

// "Fri, Dec 15, 2023 5:42 PM" (ICU skeletons "yMMMEd" + " " + "jm", en_US, local time).
// ICU puts U+202F before AM/PM.
std::string toDateString(DateTime t);
// "12/15/2023 5:42 PM": the same instant for a narrow place.
std::string toShortDateString(DateTime t);
// First line, cut at 20 UTF-16 code units with "..."; never splits a surrogate pair.
std::string getExcerpt(std::string_view text);

// Reads a whole file. Throws std::runtime_error("<path>: <reason>").
std::string readFile(const std::filesystem::path& path);

}  // namespace penwick

namespace penwick {

// Model key ("emotion", "sentiment") to the address of that model's loaded
// TensorFlow Lite instance, in that order.
using ModelAddresses = std::vector<std::pair<std::string, std::int64_t>>;
// Model key to vocabulary, in the same order. A null entry is not a vocabulary.
using VocabDicts = std::vector<std::pair<std::string, VocabPtr>>;

}  // namespace penwick
