// SPDX-License-Identifier: GPL-3.0-or-later
#include "models/value.h"

#include <charconv>
#include <cmath>

namespace penwick {

// Finds and sets entries of an ordered dictionary by scanning from the front to the first match,
// and writes values and whole dictionaries as text.
const Value* find(const Dict& dict, std::string_view key) {
  for (const auto& [k, v] : dict)
    if (k == key) return &v;
  return nullptr;
}

void set(Dict& dict, std::string key, Value value) {
  for (auto& [k, v] : dict)
    if (k == key) {
      v = std::move(value);
      return;
    }
  dict.emplace_back(std::move(key), std::move(value));
}

std::string toText(const Value& value) {
  struct Visitor {
    std::string operator()(std::monostate) const { return "null"; }
    std::string operator()(const std::string& s) const { return s; }
    std::string operator()(std::int64_t i) const { return std::to_string(i); }
    std::string operator()(double d) const {
      // NaN and infinities are dealt with before to_chars, whose "nan" and "inf" would otherwise
      // get ".0" appended below.
      if (std::isnan(d)) return "NaN";
      if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
      char buf[64];
      auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
      // to_chars writes no terminating zero, so `end` bounds the text. 1.0 arrives as "1" and
      // becomes "1.0", while "1e+30" has an exponent and stays.
      std::string s(buf, end);
      // Whole reals keep a fractional part so they still read as reals.
      if (s.find_first_of(".eE") == std::string::npos) s += ".0";
      return s;
    }
  };
  return std::visit(Visitor{}, value);
}

std::string toText(const Dict& dict) {
  std::string out = "{";
  bool first = true;
  for (const auto& [k, v] : dict) {
    if (!first) out += ", ";
    first = false;
    out += k;
    out += ": ";
    out += toText(v);
  }
  out += "}";
  return out;
}

}  // namespace penwick
