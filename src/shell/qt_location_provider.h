#pragma once

// The desktop's location service through Qt Positioning (GeoClue on Linux): one position of
// kilometre accuracy per request, from the non-satellite methods.

#include "platform/location_provider.h"

#include <memory>

namespace zorlan::shell {

class QtMainThreadTimers;

// Made and used on the GUI thread; requests may come from any thread.
class QtLocationProvider final : public platform::LocationProvider {
public:
  QtLocationProvider();
  ~QtLocationProvider() override;

  void zorlan_request_location(Completion completion) override;

private:
  void start_on_main_thread(Completion completion);

  std::shared_ptr<QtMainThreadTimers> timers_;
};

} // namespace zorlan::shell
