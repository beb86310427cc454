#pragma once

// The life of one location request, apart from the desktop service that feeds it: it reports
// once (a usable fix, a denial, or unavailable after 20 seconds) and ignores everything after.

#include "core/clock.h"
#include "core/timers.h"
#include "platform/location_provider.h"

#include <memory>
#include <optional>

namespace zorlan::platform {

struct LocationFix {
  double latitude = 0;
  double longitude = 0;
  double accuracy = 0;  // metres; negative or NaN: not usable
  double timestamp = 0; // seconds since the Unix epoch
};

// Runs on one thread (the main thread); the timer's callback must be brought there by `timers`.
class ZorlanLocationRequest : public std::enable_shared_from_this<ZorlanLocationRequest> {
public:
  static constexpr double kMaxFixAgeSeconds = 300;
  static constexpr std::chrono::seconds kTimeLimit{20};

  static std::shared_ptr<ZorlanLocationRequest>
  create(LocationProvider::Completion completion, core::Clock& clock, core::Timers& timers);

  // Schedules the 20-second limit; a missing source reports unavailable at once.
  void start(bool source_available);
  // A fix from the source: used when its accuracy is usable and it is at most 300 s from now.
  void on_fix(const LocationFix& fix);
  // The source's failure: 0 (no position yet) keeps waiting, 1 is a denial, any other
  // code unavailable.
  void on_error(int code);
  void finish(std::int32_t status, const std::optional<LocationFix>& fix);
  bool finished() const { return finished_; }

private:
  ZorlanLocationRequest(LocationProvider::Completion completion, core::Clock& clock,
                        core::Timers& timers);

  LocationProvider::Completion callback_;
  core::Clock& clock_;
  core::Timers& timers_;
  bool finished_ = false;
};

} // namespace zorlan::platform
