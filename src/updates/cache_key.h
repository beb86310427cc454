#pragma once

// The name of an update's cache entry: a new version, target, signature or release key starts
// a fresh entry, so a half-finished download is never continued with other bytes.

#include <string>
#include <string_view>

namespace zorlan::updates {

// The architecture named in the key. It only names a cache entry.
inline constexpr std::string_view kCacheKeyArch = "x86_64";

// Lower-case hex SHA-256 of the compact JSON array [version, target, "x86_64", signature, key].
std::string cache_key(std::string_view version, std::string_view target,
                      std::string_view signature, std::string_view public_key);

} // namespace zorlan::updates
