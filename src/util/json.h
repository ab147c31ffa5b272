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
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "util/result.h"

namespace mewrix::json {

using Value = nlohmann::json;            // keys in byte order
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

// The reader's texts for a value of the wrong kind ("invalid type: integer `5`,
// expected a string") and for a number out of a field's range ("invalid value:
// integer `-1`, expected u16"). Callers and peers match these texts.
std::string type_error(const Value& v, std::string_view expected);
std::string value_error(const Value& v, std::string_view expected);

// Typed reads of one value, each with the reader's error text. A fraction never
// reads as an integer; any number reads as f64.
Result<bool> read_bool(const Value& v);                         // a boolean
Result<double> read_f64(const Value& v);                        // f64
Result<std::string> read_string(const Value& v);                // a string
Result<std::int32_t> read_i32(const Value& v);                  // i32
Result<std::uint16_t> read_u16(const Value& v);                 // u16
Result<std::uint64_t> read_u64(const Value& v);                 // u64: no signed integer
Result<std::vector<std::string>> read_strings(const Value& v);  // a sequence of strings
Result<std::vector<std::int32_t>> read_i32s(const Value& v);    // a sequence of i32

// The read for a field of type T; for std::optional<T>, null reads as none.
template <class T>
Result<T> read(const Value& v);

// Line and column (both from 1) of a byte offset in a text.
std::pair<std::size_t, std::size_t> line_column(std::string_view text, std::size_t offset);

namespace detail {
template <class T>
struct Optional : std::false_type {};
template <class T>
struct Optional<std::optional<T>> : std::true_type {};
}  // namespace detail

template <class T>
Result<T> read(const Value& v) {
  if constexpr (detail::Optional<T>::value) {
    if (v.is_null()) return T{};
    auto r = read<typename T::value_type>(v);
    if (!r) return make_error(r.error());
    return T{std::move(*r)};
  } else if constexpr (std::is_same_v<T, bool>) {
    return read_bool(v);
  } else if constexpr (std::is_same_v<T, double>) {
    return read_f64(v);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return read_string(v);
  } else if constexpr (std::is_same_v<T, std::int32_t>) {
    return read_i32(v);
  } else if constexpr (std::is_same_v<T, std::uint16_t>) {
    return read_u16(v);
  } else if constexpr (std::is_same_v<T, std::uint64_t>) {
    return read_u64(v);
  } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
    return read_strings(v);
  } else {
    static_assert(std::is_same_v<T, std::vector<std::int32_t>>, "no typed read for this type");
    return read_i32s(v);
  }
}

}  // namespace mewrix::json
