// SPDX-License-Identifier: GPL-3.0-or-later
#include "nlp/model_manifest.h"

#include <QCryptographicHash>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <system_error>

#include "base/file_reading.h"

namespace fs = std::filesystem;

namespace penwick {

namespace {
// Compares the model folder with its hash list. The manifest is parsed into a name-to-hash map,
// the required names are looked up in that map, and then each listed file that exists is read
// whole and hashed. Failures found along the way go through one throwing helper, which puts the
// folder-relative path in front of the reason, so the first one ends the check.
[[noreturn]] void failFor(const fs::path& shown, const std::string& why) {
  throw std::runtime_error("model check failed for " + shown.generic_string() + ": " + why);
}

// Capitals are refused because the digests compared later come from toHex(), which writes lower
// case.
bool isHex(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}
}  // namespace

const std::vector<std::string>& manifestFiles() {
  static const std::vector<std::string> files = {"emotion_classification.tflite", "emotion_classification.vocab.txt",
                                                 "sentiment_classification.tflite",
                                                 "sentiment_classification.vocab.txt"};
  return files;
}

std::string sha256Hex(std::string_view bytes) {
  return QCryptographicHash::hash(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                  QCryptographicHash::Sha256)
      .toHex()
      .toStdString();
}

void checkManifest(const fs::path& root, const fs::path& folder, bool required) {
  const fs::path dir = root / folder;
  const fs::path shownManifest = folder / kModelManifest;
  std::error_code ec;
  if (!fs::exists(dir / kModelManifest, ec)) {
    if (required) failFor(shownManifest, "file not found");
    return;
  }
  std::string text;
  try {
    text = readFile(dir / kModelManifest);
  } catch (const FileReadError& e) {
    failFor(shownManifest, e.reason());
  }
  // "<64 hex digits>  <name>" or "<hash> *<name>", one a line.
  std::map<std::string, std::string> hashes;
  std::size_t lineNo = 0;
  // A last line without a newline still counts: end becomes text.size(), and pos then steps past
  // it and ends the loop.
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + pos, end - pos);
    pos = end + 1;
    ++lineNo;
    if (line.empty()) continue;
    // 67 is the shortest valid line: 64 digits, two separator characters and a name of at least
    // one. The size test comes first so that the indexing after it stays in range.
    if (line.size() < 67 || !isHex(line.substr(0, 64)) || line[64] != ' ' || (line[65] != ' ' && line[65] != '*'))
      failFor(shownManifest, "line " + std::to_string(lineNo) + " is not \"<sha256>  <file>\"");
    const std::string name(line.substr(66));
    if (name.find('/') != std::string::npos || name == "." || name == "..")
      failFor(shownManifest, "line " + std::to_string(lineNo) + " names a file outside the folder");
    // A name listed twice keeps the hash of its later line.
    hashes[name] = std::string(line.substr(0, 64));
  }
  // A required name that is absent must fail here, since the loop below visits only what the
  // manifest lists.
  for (const std::string& name : manifestFiles())
    if (!hashes.contains(name)) failFor(shownManifest, "it does not name " + name);
  for (const auto& [name, want] : hashes) {
    // A missing file is the loader's to report, in its own words.
    if (!fs::exists(dir / name, ec)) continue;
    std::string bytes;
    try {
      bytes = readFile(dir / name);
    } catch (const FileReadError& e) {
      failFor(folder / name, e.reason());
    }
    if (sha256Hex(bytes) != want)
      failFor(folder / name, "it differs from the shipped file (SHA-256 does not match " + std::string(kModelManifest) +
                                 "); reinstall Penwick");
  }
}

}  // namespace penwick
