#include "base/diagnostics.h"

#include <atomic>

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

}  // namespace penwick
