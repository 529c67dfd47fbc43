// SPDX-License-Identifier: GPL-3.0-or-later
#include "nlp/vocabulary.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "base/file_reading.h"

namespace penwick {

namespace {
// Turns vocabulary text into a map from token to id. loadVocab reads the whole file and passes its
// path along as the name that errors carry; parseVocab then trims each line and cuts it at its
// first space. The first bad line throws, so a caller gets a complete map or none.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}
}  // namespace

Vocab parseVocab(std::string_view text, const std::string& name) {
  Vocab vocab;
  vocab.reserve(text.size() / 8);
  // The one empty piece after a final line break is not a line.
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  size_t lineNo = 0;
  // `<=` gives empty text one pass, so it fails as an empty line instead of yielding an empty map.
  for (size_t pos = 0; pos <= text.size();) {
    size_t end = std::min(text.find('\n', pos), text.size());
    ++lineNo;
    std::string_view line = trim(text.substr(pos, end - pos));
    pos = end + 1;
    auto fail = [&](const char* why) {
      throw std::runtime_error(name + ":" + std::to_string(lineNo) + ": " + why);
    };
    if (line.empty()) fail("empty line");
    size_t sp = line.find(' ');
    if (sp == std::string_view::npos) fail("expected a token and an id");
    std::string_view rest = line.substr(sp + 1);
    // Anything after a second space is ignored: "tok 5 extra" gives 5.
    std::string_view idText = rest.substr(0, rest.find(' '));
    std::int64_t id = 0;
    auto [p, ec] = std::from_chars(idText.data(), idText.data() + idText.size(), id);
    // `p` must reach the end: from "12x" from_chars reads 12 and stops at the "x".
    if (idText.empty() || ec != std::errc() || p != idText.data() + idText.size()) fail("id is not an integer");
    vocab.insert_or_assign(std::string(line.substr(0, sp)), id);
  }
  return vocab;
}

Vocab loadVocab(const std::filesystem::path& path) { return parseVocab(readFile(path), path.string()); }

}  // namespace penwick
