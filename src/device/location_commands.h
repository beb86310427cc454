#pragma once

// Binds the location commands: the Ask window's one-shot position (after the user approved
// it for a turn), the assistant's "location.get" behind its settings switch, the switch
// itself, and the geocoding tool.

#include "core/result.h"
#include "device/geocode.h"

#include <string>

namespace zorlan::app::commands {
class Dispatcher;
}
namespace zorlan::platform {
class LocationProvider;
}

namespace zorlan::device {

struct LocationCommandOptions {
  platform::LocationProvider* provider = nullptr; // null: every request is unavailable
  std::string geocoder_base_url;                  // empty: the build's
  GeocodeSpacing* spacing = nullptr;              // null: the process's own
};

core::Status bind_location_commands(app::commands::Dispatcher& dispatcher,
                                    LocationCommandOptions options = {});

} // namespace zorlan::device
