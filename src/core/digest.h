#pragma once

// SHA-256 over bytes, for nonces, challenges and content checks.

#include <string>
#include <string_view>

namespace zorlan::core {

std::string sha256(std::string_view bytes);     // the 32 raw bytes; throws when unavailable
std::string sha256_hex(std::string_view bytes); // 64 lower-case hexadecimal characters

} // namespace zorlan::core
