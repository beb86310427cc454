#pragma once

// Text helpers of the crash-report scanner: the cleaning every value goes through before it
// leaves the machine, and the key lookups that read one line of a report that may be cut
// anywhere, JSON or not.

#include "core/json.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zorlan::diagnostics {

// Refuses text holding "/" or "\" (paths, addresses), collapses White_Space runs into single
// spaces, refuses what is left empty, and keeps the first `max_chars` code points. `text` is
// valid UTF-8.
std::optional<std::string> sanitize_value(std::string_view text, std::size_t max_chars);

// Where the value of `"key"` begins (after its colon and white space), searching from `start`.
std::optional<std::size_t> json_field_value_start(std::string_view text, std::string_view key,
                                                  std::size_t start);
// The first string value of `key` found by scanning the text, whatever surrounds it.
std::optional<std::string> json_string_field_fragment(std::string_view text, std::string_view key);
// One line as a JSON document: trailing commas dropped, then as it is or wrapped in braces.
std::optional<core::json::Value> json_fragment(std::string_view line);
std::optional<std::string> json_string_field(std::string_view line, std::string_view key);
std::optional<std::string> json_nested_string_field(std::string_view line, std::string_view outer,
                                                    std::string_view inner);
// The position just after the literal `expected` given to the key "triggered".
std::optional<std::size_t> json_bool_field_end(std::string_view line, bool expected);

} // namespace zorlan::diagnostics
