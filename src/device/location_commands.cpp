#include "device/location_commands.h"

#include "app/app.h"
#include "app/commands/dispatcher.h"
#include "device/access_commands.h"
#include "device/location.h"
#include "device/service_addresses.h"

#include <any>
#include <future>
#include <thread>

namespace zorlan::device {
namespace {

using app::commands::Call;
using app::commands::Lane;
using app::commands::Reply;

// Waits (on a blocking-pool thread) for the one answer of a request; the main thread, where
// the desktop answers, is never held.
AssistantLocation wait_for_location(platform::LocationProvider* provider, core::Timers& timers) {
  if (provider == nullptr) {
    return AssistantLocation{};
  }
  auto answer = std::make_shared<std::promise<AssistantLocation>>();
  std::future<AssistantLocation> ready = answer->get_future();
  read_location(*provider, timers,
                [answer](const AssistantLocation& location) { answer->set_value(location); });
  return ready.get();
}

GeocodeSpacing& process_spacing() {
  static GeocodeSpacing spacing(core::system_clock(),
                                [](std::chrono::milliseconds rest) { std::this_thread::sleep_for(rest); });
  return spacing;
}

} // namespace

core::Status bind_location_commands(app::commands::Dispatcher& d, LocationCommandOptions options) {
  d.add_record_reader("GeocodeArgs",
                      [](const core::json::Value& v) { return std::any(read_geocode_args(v)); });
  if (options.geocoder_base_url.empty()) {
    options.geocoder_base_url = std::string(geocoder_base_url());
  }
  if (options.spacing == nullptr) {
    options.spacing = &process_spacing();
  }
  platform::LocationProvider* provider = options.provider;
  std::pair<const char*, app::commands::Handler> handlers[] = {
      {"get_assistant_location",
       [provider](Call& call) {
         return app::commands::resolve(
             assistant_location_json(wait_for_location(provider, call.app().timers())));
       }},
      // The assistant asks the user nothing here: the settings switch is the consent.
      {"device_location_get",
       [provider](Call& call) {
         auto enabled = location_tool_enabled(call.app());
         if (!enabled) {
           return app::commands::reject_record(enabled.error().to_json());
         }
         AssistantLocation location;
         location.status = AssistantLocation::Status::denied;
         if (*enabled) {
           location = wait_for_location(provider, call.app().timers());
         }
         auto answer = device_location_json(location);
         return answer ? app::commands::resolve(*answer)
                       : app::commands::reject_record(answer.error().to_json());
       }},
      {"set_device_location_tool_enabled",
       [](Call& call) { return set_device_location_tool_enabled(call.app(), call.boolean(0)); }},
      {"device_location_geocode",
       [options](Call& call) {
         const GeocodeOptions geocode{options.geocoder_base_url, options.spacing};
         auto answer = device_location_geocode(call.record<GeocodeArgs>(0), geocode);
         return answer ? app::commands::resolve(*answer)
                       : app::commands::reject_record(answer.error().to_json());
       }},
  };
  return d.bind_all(handlers, Lane::blocking);
}

} // namespace zorlan::device
