#pragma once

// What this build allows the updater: plain http to loopback outside prod builds, and the
// largest payload it downloads.

#include <cstdint>

namespace zorlan::updates {

struct UpdateBuildSettings {
  bool allow_loopback_http = false;
  std::uint64_t max_payload_bytes = 0;
};

UpdateBuildSettings update_build_settings();

} // namespace zorlan::updates
