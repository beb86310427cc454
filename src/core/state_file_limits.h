#pragma once

// The largest size each state file may have before it is refused unread. Each is several times
// the size real use reaches (a settings file with 50 pets, 50 account pets and 50 overrides is
// about 120 kB: bench/settings_bench.cpp), so only a file we did not write meets the limit.

#include <cstddef>

namespace zorlan::core {

inline constexpr std::size_t kSettingsFileLimit = std::size_t{1} << 20;
inline constexpr std::size_t kUserPetCacheFileLimit = std::size_t{4} << 20;
inline constexpr std::size_t kVersionManifestLimit = std::size_t{1} << 20;
// The heartbeat keeps unsent usage across runs; a week offline is a few hundred samples.
inline constexpr std::size_t kAppHeartbeatFileLimit = std::size_t{16} << 20;
// 10,000 reminders with 50,000 history records take about 31 MB (bench/reminder_commit_bench.cpp).
inline constexpr std::size_t kReminderStateFileLimit = std::size_t{128} << 20;
// An assistant tutorial progress file holds one small object.
inline constexpr std::size_t kTutorialProgressFileLimit = std::size_t{64} << 10;

} // namespace zorlan::core
