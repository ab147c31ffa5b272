#pragma once
// Strict JSON reading and the two writing orders.
//
// Reading is strict: a byte-order mark, trailing text, duplicate keys, non-finite
// numbers and nesting deeper than kMaxDepth are errors (never a crash). Integers
// stay integers (signed or unsigned), anything with a fraction or exponent is a
// float, so callers can tell 30 from 30.0. Error texts carry "at line L column C".
//
// Writing: `nlohmann::json` keeps object keys in byte order (the "map" form);
// `nlohmann::ordered_json` keeps insertion order (records written in declaration
// order). Whole floats are written with ".0" (1.0), others in the shortest text
// that reads back to the same value.
#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "util/result.h"

namespace mewrix::json {

using Value = nlohmann::json;           // keys in byte order
using Ordered = nlohmann::ordered_json;  // keys in insertion order

inline constexpr int kMaxDepth = 128;

Result<Value> parse(std::string_view text);
Result<Ordered> parse_ordered(std::string_view text);

// Compact text: no white space at all.
std::string dump(const Value& v);
std::string dump(const Ordered& v);
// Pretty text: two-space indent, ": " between key and value, no final line break.
std::string dump_pretty(const Value& v);
std::string dump_pretty(const Ordered& v);

// Deepest nesting of arrays and objects in a value (a scalar is 0).
std::size_t depth(const Value& v);

// The way the reader names a JSON value in a type error: null, boolean `true`,
// integer `5`, floating point `1.5`, string "x", map, sequence.
std::string describe(const Value& v);
std::string describe(const Ordered& v);

// Line and column (both from 1) of a byte offset in a text.
std::pair<std::size_t, std::size_t> line_column(std::string_view text, std::size_t offset);

}  // namespace mewrix::json
