#pragma once

// location.geocode: a place name to coordinates, or coordinates to a place name, through the
// public geocoding service, answered as a short list of places.

#include "core/clock.h"
#include "core/json.h"
#include "device/confinement.h"

#include <chrono>
#include <cstdint>
#include <functional>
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
// goes through one spacing, which waits out the rest of the second since the last request.
class GeocodeSpacing {
public:
  using Wait = std::function<void(std::chrono::milliseconds)>;
  // `wait` sleeps the calling thread; tests move a manual clock instead.
  GeocodeSpacing(core::Clock& clock, Wait wait);
  // Blocks until a request may go out and books it.
  void take_turn();

private:
  core::Clock& clock_;
  Wait wait_;
  std::mutex mutex_;
  std::optional<core::MonotonicTime> last_;
};

struct GeocodeOptions {
  std::string base_url; // without a final "/"
  GeocodeSpacing* spacing = nullptr;
  std::chrono::milliseconds timeout{15'000};
};

// "42", "52.516", "-0.5": the shortest text that reads back as `value`, without exponent or ".0".
std::string coordinate_text(double value);

// Blocks for the request: run it on the blocking pool.
FsResult<std::string> device_location_geocode(const GeocodeArgs& args,
                                              const GeocodeOptions& options);

} // namespace zorlan::device
