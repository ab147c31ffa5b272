#pragma once
// UTF-8 helpers that work on code points, never on bytes.
#include <cstddef>
#include <string>
#include <string_view>

namespace mewrix::utf8 {

bool is_valid(std::string_view s);

// Unicode White_Space property (the set a trim removes).
bool is_whitespace(char32_t c);

// Removes Unicode white space at both ends. Expects valid UTF-8.
std::string_view trim(std::string_view s);
std::string trim_copy(std::string_view s);

// Lower-cases the ASCII letters A-Z only.
std::string ascii_lower(std::string_view s);

// Number of code points.
std::size_t char_count(std::string_view s);

// The first `n` code points.
std::string_view take_chars(std::string_view s, std::size_t n);

// Decodes the code point at `i` and advances `i`; returns U+FFFD on a bad sequence.
char32_t next(std::string_view s, std::size_t& i);

void append(std::string& out, char32_t c);

}  // namespace mewrix::utf8
