// Small text helpers shared by the host: UTF-8 checks and white-space trimming.
#pragma once

#include <string>
#include <string_view>

namespace norvale {

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates, nothing past U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// The bytes with every ill-formed sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Removes Unicode white space (ASCII spaces and line ends, U+00A0, U+3000, ...) from both ends.
// Ill-formed bytes are never treated as white space.
std::string_view trim_whitespace(std::string_view text);

// True when the text holds nothing but white space.
inline bool is_blank(std::string_view text) {
  return trim_whitespace(text).empty();
}

// Parses a decimal number written as digits with at most one leading "+", into [0, max].
bool parse_unsigned(std::string_view text, unsigned long long max, unsigned long long& out);

}  // namespace norvale
