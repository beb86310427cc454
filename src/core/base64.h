#pragma once

// Standard Base64 (RFC 4648, "+" and "/", padded), as pages send bytes through the bridge.

#include <optional>
#include <string>
#include <string_view>

namespace zorlan::core {

// The bytes, or nothing when the text is not padded standard Base64 (no spaces or line breaks).
std::optional<std::string> decode_base64(std::string_view text);
// Padded standard Base64 of `bytes`.
std::string encode_base64(std::string_view bytes);

} // namespace zorlan::core
