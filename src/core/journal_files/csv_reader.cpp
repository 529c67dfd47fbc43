// SPDX-License-Identifier: GPL-3.0-or-later
#include "journal_files/csv_reader.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <locale.h>
#include <stdlib.h>

namespace penwick {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// [+-]? (digits [. digits*] | . digits) ([eE] [+-]? digits)?; sets isInteger
// when there is neither a point nor an exponent.
bool isNumber(std::string_view s, bool& isInteger) {
  std::size_t i = 0, n = s.size();
  if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t intDigits = 0, fracDigits = 0;
  while (i < n && isDigit(s[i])) ++i, ++intDigits;
  isInteger = true;
  if (i < n && s[i] == '.') {
    isInteger = false;
    ++i;
    while (i < n && isDigit(s[i])) ++i, ++fracDigits;
  }
  if (intDigits + fracDigits == 0) return false;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    isInteger = false;
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t expDigits = 0;
    while (i < n && isDigit(s[i])) ++i, ++expDigits;
    if (expDigits == 0) return false;
  }
  return i == n;
}

// Number for text that isNumber accepted; integers too large for 64 bits become reals.
Value toNumber(std::string_view s, bool isInteger) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);  // from_chars takes no plus sign
  const char* first = s.data();
  const char* last = s.data() + s.size();
  if (isInteger) {
    std::int64_t i = 0;
    auto [ptr, ec] = std::from_chars(first, last, i);
    if (ec == std::errc() && ptr == last) return i;
  }
  double d = 0;
  auto [ptr, ec] = std::from_chars(first, last, d);
  if (ec == std::errc::result_out_of_range) {
    // from_chars leaves d alone when it over- or underflows; the C reader in the
    // "C" locale gives ±inf or 0 as usual (the process locale may use a decimal comma).
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    d = strtod_l(std::string(s).c_str(), nullptr, cLocale);
  }
  return d;
}

// Line breaks in [from, to): "\n", "\r\n" and a lone "\r" count one each.
std::size_t lineBreaks(const char* from, const char* to) {
  std::size_t n = 0;
  for (const char* c = from; c < to; ++c)
    if (*c == '\n' || (*c == '\r' && (c + 1 == to || c[1] != '\n'))) ++n;
  return n;
}

std::size_t lineAt(std::string_view data, std::size_t pos) { return 1 + lineBreaks(data.data(), data.data() + pos); }

bool inRange(unsigned char c, unsigned char lo, unsigned char hi) { return c >= lo && c <= hi; }

}  // namespace

std::size_t findInvalidUtf8(std::string_view data) {
  const auto* begin = reinterpret_cast<const unsigned char*>(data.data());
  const auto* p = begin;
  const auto* end = begin + data.size();
  while (p < end) {
    // Most journal text is ASCII: skip it eight bytes at a time.
    while (end - p >= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      if (w & 0x8080808080808080ULL) break;
      p += 8;
    }
    if (p >= end) break;
    unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    // Well-formed sequences as Unicode defines them: no overlong forms,
    // no surrogates, nothing above U+10FFFF.
    std::size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (inRange(c, 0xC2, 0xDF)) {
      len = 2;
    } else if (c == 0xE0) {
      len = 3, lo = 0xA0;
    } else if (inRange(c, 0xE1, 0xEC) || c == 0xEE || c == 0xEF) {
      len = 3;
    } else if (c == 0xED) {
      len = 3, hi = 0x9F;
    } else if (c == 0xF0) {
      len = 4, lo = 0x90;
    } else if (inRange(c, 0xF1, 0xF3)) {
      len = 4;
    } else if (c == 0xF4) {
      len = 4, hi = 0x8F;
    } else {
      return lineAt(data, static_cast<std::size_t>(p - begin));
    }
    bool ok = static_cast<std::size_t>(end - p) >= len && inRange(p[1], lo, hi);
    for (std::size_t k = 2; ok && k < len; ++k) ok = inRange(p[k], 0x80, 0xBF);
    if (!ok) return lineAt(data, static_cast<std::size_t>(p - begin));
    p += len;
  }
  return 0;
}

Value csvValue(const CsvField& field) {
  bool isInteger = false;
  if (!field.quoted && isNumber(field.text, isInteger)) return toNumber(field.text, isInteger);
  return field.text;
}

Value csvValue(CsvField&& field) {
  bool isInteger = false;
  if (!field.quoted && isNumber(field.text, isInteger)) return toNumber(field.text, isInteger);
  return std::move(field.text);
}

void readCsvRecords(std::string_view data, const CsvRecordHandler& onRecord) { readCsvRecords(data, 1, onRecord); }

std::size_t readCsvRecords(std::string_view data, std::size_t firstLine, const CsvRecordHandler& onRecord) {
  if (std::size_t bad = findInvalidUtf8(data)) {
    bad += firstLine - 1;
    throw CsvError(bad, "the file is not valid UTF-8 (malformed byte sequence at line " + std::to_string(bad) + ")");
  }
  std::size_t line = firstLine;
  if (firstLine == 1 && data.starts_with("\xEF\xBB\xBF")) data.remove_prefix(3);
  const char* p = data.data();
  const char* const end = p + data.size();
  if (p == end) return line;

  std::vector<CsvField> fields;
  while (true) {
    const std::size_t recordLine = line;
    std::size_t count = 0;
    while (true) {  // one field per turn
      if (count == fields.size()) fields.emplace_back();
      CsvField& field = fields[count++];
      field.text.clear();
      field.quoted = false;
      if (p < end && *p == '"') {
        field.quoted = true;
        ++p;
        const std::size_t opened = line;
        while (true) {
          const char* q = static_cast<const char*>(std::memchr(p, '"', static_cast<std::size_t>(end - p)));
          if (!q)
            throw CsvError(opened, "a quoted field opens on line " + std::to_string(opened) +
                                       " and is never closed", CsvError::Reason::kUnclosedQuote);
          const char* stop = q;
          field.text.append(p, stop);
          line += lineBreaks(p, stop);
          p = q + 1;
          if (p < end && *p == '"') {
            field.text += '"';
            ++p;
            continue;
          }
          break;
        }
        // "quoted"trailing would become quotedtrailing: neither the field nor the line is what was meant.
        if (p < end && *p != ',' && *p != '\n' && *p != '\r')
          throw CsvError(line, "line " + std::to_string(line) + " has text after the closing quote of a field",
                         CsvError::Reason::kTextAfterQuote);
      } else {
        const char* start = p;
        while (p < end && *p != ',' && *p != '\n' && *p != '\r') ++p;
        field.text.append(start, p);
      }
      if (p < end && *p == ',') {
        ++p;
        continue;
      }
      break;
    }
    onRecord(std::span<CsvField>(fields.data(), count), recordLine);
    if (p == end) return line;
    // The line end: "\n", "\r\n" or a lone "\r".
    if (*p == '\r' && p + 1 < end && p[1] == '\n') ++p;
    ++p;
    ++line;
    if (p == end) return line;  // a final line break starts no record
  }
}

std::size_t lastRecordEnd(std::string_view data, bool fileStart) {
  std::size_t end = 0;
  bool fieldStart = true;
  for (std::size_t i = fileStart && data.starts_with("\xEF\xBB\xBF") ? 3 : 0; i < data.size(); ++i) {
    const char c = data[i];
    if (fieldStart && c == '"') {
      // A quoted field runs to its closing quote; "" inside is one quote.
      for (++i;; ++i) {
        const void* q = std::memchr(data.data() + i, '"', data.size() - i);
        if (!q) return end;
        i = static_cast<std::size_t>(static_cast<const char*>(q) - data.data());
        if (i + 1 == data.size()) return end;  // a quote to close it or one of a pair: the next piece tells
        if (data[i + 1] != '"') break;
        ++i;
      }
      fieldStart = false;  // what follows the closing quote ends the field (or is refused)
      continue;
    }
    // Records end at "\n", "\r\n" and a lone "\r"; a cut goes only after a
    // "\n", where no "\r\n" can be split.
    fieldStart = c == ',' || c == '\n' || c == '\r';
    if (c == '\n') end = i + 1;
  }
  return end;
}

}  // namespace penwick
