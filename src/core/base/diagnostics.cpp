// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/diagnostics.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace penwick {

namespace {
// Diagnostic lines leave through printDiagnostic, which hands them to writeLine on the stream held
// here. These settings are atomics, so one thread may change them while another is writing. The
// text switch is only stored here; printDiagnostic does not consult it, so callers must ask
// textDiagnostics first.
std::atomic<std::FILE*> diagnosticOutput{stdout};
std::atomic<bool> textDiagnosticsOn{false};
std::atomic<bool> quoteValuesOn{true};
}  // namespace

std::string listText(std::span<const std::string> items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ", ";
    out += items[i];
  }
  out += "]";
  return out;
}

std::string listText(std::span<const int> items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ", ";
    out += std::to_string(items[i]);
  }
  out += "]";
  return out;
}

void writeLine(std::FILE* out, std::string_view line) {
  std::string buf;
  buf.reserve(line.size() + 1);
  buf.append(line);
  buf += '\n';
  std::fwrite(buf.data(), 1, buf.size(), out);
  std::fflush(out);
}

void printDiagnostic(std::string_view line) {
  // The pointer is loaded once, so the stream tested is the stream written to, even if
  // setDiagnosticOutput swaps it meanwhile.
  if (std::FILE* out = diagnosticOutput.load()) writeLine(out, line);
}

void setDiagnosticOutput(std::FILE* out) { diagnosticOutput = out; }

void setTextDiagnostics(bool on) { textDiagnosticsOn = on; }
bool textDiagnostics() { return textDiagnosticsOn; }

void setQuoteValues(bool on) { quoteValuesOn = on; }

std::string quotedValue(std::string_view text) {
  if (!quoteValuesOn) return "a value of " + std::to_string(text.size()) + (text.size() == 1 ? " byte" : " bytes");
  constexpr std::size_t kMax = 40;
  if (text.size() <= kMax) return '"' + std::string(text) + '"';
  // Byte 40 is the first one dropped. While it is a UTF-8 continuation byte the cut steps back: a
  // three-byte character at bytes 39 to 41 moves it to 39.
  std::size_t cut = kMax;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return '"' + std::string(text.substr(0, cut)) + "…\"";
}

bool debugRequested() {
  const char* debug = std::getenv("PENWICK_DEBUG");
  return debug && std::strcmp(debug, "1") == 0;
}

}  // namespace penwick
