#pragma once

// Small text helpers shared by the record validators and the media cache.

#include "core/result.h"

#include <optional>
#include <string>
#include <string_view>

namespace zorlan::core {

// True for every code point with the Unicode White_Space property.
bool is_white_space(char32_t c);

// True when every byte of `s` belongs to a well-formed UTF-8 sequence.
bool is_valid_utf8(std::string_view s);

// `s` without leading and trailing White_Space characters (UTF-8; bytes that are not
// valid UTF-8 are never trimmed).
std::string_view trim_white_space(std::string_view s);

// Absent stays absent; present text is trimmed, and becomes absent when nothing is left.
std::optional<std::string> normalize_optional_string(const std::optional<std::string>& s);

// Accepts a non-empty value of ASCII letters, digits, "-" and "_" only, so identifiers
// from the interface or the server can never leave the cache folder they name.
Status validate_cache_component(std::string_view value, std::string_view label);

// Decodes `bytes` as UTF-8, putting U+FFFD in place of each invalid sequence.
std::string utf8_lossy(std::string_view bytes);

// ASCII A-Z to a-z; other bytes unchanged.
std::string ascii_lowercase(std::string_view s);

// Replaces each "%XX" (two hex digits) by its byte; a "%" without two hex digits stays as it is.
// The result is bytes, not necessarily valid UTF-8.
std::string percent_decode(std::string_view text);

} // namespace zorlan::core
