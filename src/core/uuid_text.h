#pragma once

// Reading and writing UUIDs as text.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorlan::core {

using UuidBytes = std::array<std::uint8_t, 16>;

// The 16 bytes of a UUID written as 32 hexadecimal digits, as the hyphenated 8-4-4-4-12 form,
// that form in braces, or that form after "urn:uuid:"; digits in either case.
std::optional<UuidBytes> parse_uuid(std::string_view text);

// The hyphenated 8-4-4-4-12 form in lower case.
std::string format_uuid(const UuidBytes& bytes);

} // namespace zorlan::core
