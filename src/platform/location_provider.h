#pragma once

// One coarse position of this computer, asked for once: the desktop's location service answers
// each request exactly once, at the latest after 20 seconds, and never blocks the main thread.

#include <cstdint>
#include <functional>

namespace zorlan::platform {

// What a request reports: status 0 a fix, 1 access denied, 2 unavailable (no source, another
// failure or no fix in time). Without a fix the four numbers are 0.
struct LocationReport {
  std::int32_t status = 2;
  double latitude = 0;
  double longitude = 0;
  double accuracy = 0;  // metres
  double timestamp = 0; // seconds since the Unix epoch
};

class LocationProvider {
public:
  using Completion = std::function<void(const LocationReport&)>;
  virtual ~LocationProvider() = default;
  // Returns at once; `completion` runs exactly once, on the main thread.
  virtual void zorlan_request_location(Completion completion) = 0;
};

} // namespace zorlan::platform
