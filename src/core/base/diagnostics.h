// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Diagnostic lines of the classifiers and the inference worker, written whole
// so that lines from the two threads never mix.
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

namespace penwick {

// Writes one diagnostic line (the classifiers' "splitText", "texts: ",
// "labelIndexes: ") as a single write.
void printDiagnostic(std::string_view line);
// Where diagnostic lines go: stdout by default, nullptr to drop them (evaluation,
// benchmarks).
void setDiagnosticOutput(std::FILE* out);
// The "texts: " line quotes the note, so it is written only when asked for
// (PENWICK_DEBUG=1, in both programs); off by default.
void setTextDiagnostics(bool on);
bool textDiagnostics();
// Messages about a file's rows quote the value they stumbled on, so a person
// can find it in the window; a value may be diary text, so penwick-cli, which
// writes them to standard error, turns quoting off unless PENWICK_DEBUG=1.
void setQuoteValues(bool on);
// `text` in double quotes, cut after 40 bytes on a character boundary; or,
// with quoting off, only its size ("a value of 12 bytes").
std::string quotedValue(std::string_view text);
// True when the environment holds PENWICK_DEBUG=1.
bool debugRequested();

// Writes `line` and a line break to `out` in one call and flushes.
void writeLine(std::FILE* out, std::string_view line);

// "[a, b, c]": items separated by ", ", strings without quotes.
std::string listText(std::span<const std::string> items);
std::string listText(std::span<const int> items);

}  // namespace penwick
