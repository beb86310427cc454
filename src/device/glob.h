#pragma once

#include <string_view>

namespace zorlan::device {

// Whether the whole name matches the wildcard pattern, byte by byte: "*" any run of bytes, "?"
// one byte, ASCII letters without regard to case; no classes, no escapes.
bool glob_matches(std::string_view name, std::string_view pattern);

} // namespace zorlan::device
