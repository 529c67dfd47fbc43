// SPDX-License-Identifier: GPL-3.0-or-later
// splitText: a text of at most 256 space-separated pieces stays one chunk with
// line feeds made spaces; a longer one gives its lines, which put back together
// with their terminators give the text again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/diagnostics.h"
#include "fuzz_check.h"
#include "nlp/utils.h"

using namespace penwick;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = (setDiagnosticOutput(nullptr), true);
  (void)quiet;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> chunks = splitText(text);
  FUZZ_CHECK(!chunks.empty());

  const std::size_t words = static_cast<std::size_t>(std::count(text.begin(), text.end(), ' ')) + 1;
  if (words <= 256) {
    FUZZ_CHECK(chunks.size() == 1);
    std::string expected(text);
    std::replace(expected.begin(), expected.end(), '\n', ' ');
    FUZZ_CHECK(chunks[0] == expected);
    return 0;
  }
  // Walk the text chunk by chunk: each chunk, then its terminator (none after the last).
  std::size_t pos = 0;
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    const std::string& c = chunks[i];
    FUZZ_CHECK(c.find_first_of("\r\n") == std::string::npos);
    FUZZ_CHECK(text.substr(pos, c.size()) == c);
    pos += c.size();
    if (pos == text.size()) {
      FUZZ_CHECK(i + 1 == chunks.size());
      break;
    }
    if (text.substr(pos, 2) == "\r\n")
      pos += 2;
    else {
      FUZZ_CHECK(text[pos] == '\r' || text[pos] == '\n');
      ++pos;
    }
  }
  FUZZ_CHECK(pos == text.size());
  return 0;
}
