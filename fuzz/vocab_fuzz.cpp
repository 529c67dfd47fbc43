// SPDX-License-Identifier: GPL-3.0-or-later
// Vocabulary reader: any text is either rejected with an error or gives a
// vocabulary that reads back the same after being written out again.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "nlp/vocabulary.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  penwick::Vocab vocab;
  try {
    vocab = penwick::parseVocab(text, "fuzz");
  } catch (const std::runtime_error& e) {
    FUZZ_CHECK(std::string_view(e.what()).starts_with("fuzz:"));
    return 0;
  }
  std::string written;
  for (const auto& [token, id] : vocab) {
    FUZZ_CHECK(!token.empty());
    FUZZ_CHECK(token.find(' ') == std::string::npos && token.find('\n') == std::string::npos);
    written += token + " " + std::to_string(id) + "\n";
  }
  FUZZ_CHECK(penwick::parseVocab(written, "again") == vocab);
  return 0;
}
