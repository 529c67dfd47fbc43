// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/diagnostics.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace penwick {

namespace {
std::atomic<std::FILE*> diagnosticOutput{stdout};
std::atomic<bool> textDiagnosticsOn{false};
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
  if (std::FILE* out = diagnosticOutput.load()) writeLine(out, line);
}

void setDiagnosticOutput(std::FILE* out) { diagnosticOutput = out; }

void setTextDiagnostics(bool on) { textDiagnosticsOn = on; }
bool textDiagnostics() { return textDiagnosticsOn; }

bool debugRequested() {
  const char* debug = std::getenv("PENWICK_DEBUG");
  return debug && std::strcmp(debug, "1") == 0;
}

}  // namespace penwick
