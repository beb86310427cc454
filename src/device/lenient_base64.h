#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zorlan::device {

// Base64 as the assistant sends it: the standard and URL-safe alphabets mixed, "=" and line
// breaks skipped wherever they stand, leftover bits dropped. None for any other character.
std::optional<std::string> decode_lenient_base64(std::string_view text);

} // namespace zorlan::device
