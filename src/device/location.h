#pragma once

// The waiting side of a one-shot location: one request to the desktop, a 22-second wait for
// its single report, and the report checked and coarsened to about a kilometre.

#include "core/result.h"
#include "core/timers.h"
#include "device/device_fs_error.h"
#include "platform/location_provider.h"

#include <functional>
#include <string>

namespace zorlan::device {

struct AssistantLocation {
  enum class Status { available, denied, unavailable };
  Status status = Status::unavailable;
  double latitude = 0;       // two decimals
  double longitude = 0;      // two decimals
  double accuracy_meters = 0; // at least 1500
  std::string captured_at;   // RFC 3339, UTC, whole seconds, "Z"
};

// The desktop's report as the assistant may see it; anything out of range is unavailable.
AssistantLocation complete(const platform::LocationReport& report);

// Starts one request; `done` runs exactly once, with the record or unavailable after 22 s
// (a later report is dropped). `done` may run on the main thread or a timer's thread.
void read_location(platform::LocationProvider& provider, core::Timers& timers,
                   std::function<void(const AssistantLocation&)> done);

// get_assistant_location's answer: "status" first, the available form's keys in their order.
std::string assistant_location_json(const AssistantLocation& location);
// device_location_get's answer: the available form with its keys sorted by name, or the
// denied or unavailable error.
core::Result<std::string, DeviceFsError> device_location_json(const AssistantLocation& location);

} // namespace zorlan::device
