// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Loosely typed values for the places where data arrives without a fixed shape:
// CSV rows and prediction results.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace penwick {

// monostate = no value.
using Value = std::variant<std::monostate, std::string, std::int64_t, double>;

// A small ordered dictionary: insertion order is kept (prediction results are
// printed in key order) and lookups are linear, which is fastest for a handful of keys.
using Dict = std::vector<std::pair<std::string, Value>>;

// The entry for key, or nullptr.
const Value* find(const Dict& dict, std::string_view key);
// Sets key to value, replacing an existing entry in place.
void set(Dict& dict, std::string key, Value value);

// Plain text form: text as is, integers in decimal, reals in the shortest form that
// reads back the same ("0.9312", "1.0"), no value as "null".
std::string toText(const Value& value);
// "{k1: v1, k2: v2}".
std::string toText(const Dict& dict);

}  // namespace penwick
