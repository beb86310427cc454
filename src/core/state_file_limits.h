#pragma once

// The largest size each state file may have before it is refused unread. Each is many times the
// size real use reaches (a settings file with 50 pets, 50 account pets and 50 overrides is under
// 100 KiB), so only a file that was not written by us meets the limit.

#include <cstddef>

namespace zorlan::core {

inline constexpr std::size_t kSettingsFileLimit = std::size_t{1} << 20;
inline constexpr std::size_t kUserPetCacheFileLimit = std::size_t{4} << 20;
inline constexpr std::size_t kVersionManifestLimit = std::size_t{1} << 20;

} // namespace zorlan::core
