#pragma once

// location.geocode: a place name to coordinates, or coordinates to a place name, through the
// public geocoding service, answered as a short list of places.

#include "core/clock.h"
#include "core/json.h"
#include "device/confinement.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace zorlan::device {

struct GeocodeArgs {
  std::optional<std::string> query;
  std::optional<double> latitude;
  std::optional<double> longitude;
  std::uint64_t limit = 3;
};
// Throws core::json::ReadError; a null or negative or fractional `limit` is refused.
GeocodeArgs read_geocode_args(const core::json::Value& v);

// The public service allows one request a second from a program: every call of the process
// books its slot here, a second after the one booked before it. Booking never waits and never
// holds a lock while anyone waits; the caller runs its request when its slot comes (a timer).
class GeocodeSpacing {
public:
  explicit GeocodeSpacing(core::Clock& clock) : clock_(clock) {}
  // Books the next free slot; how long until it (zero: at once).
  std::chrono::milliseconds book();

private:
  core::Clock& clock_;
  std::mutex mutex_;
  std::optional<core::MonotonicTime> last_;
};

struct GeocodeOptions {
  std::string base_url; // without a final "/"
  std::chrono::milliseconds timeout{15'000};
};

// "42", "52.516", "-0.5": the shortest text that reads back as `value`, without exponent or ".0".
std::string coordinate_text(double value);

// The request's address, or the argument error; nothing is sent.
FsResult<std::string> geocode_url(const GeocodeArgs& args, const std::string& base_url);
// Blocks for the request (a transfer); the caller has waited for its slot already.
FsResult<std::string> device_location_geocode(const GeocodeArgs& args,
                                              const GeocodeOptions& options);

} // namespace zorlan::device
