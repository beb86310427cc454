/*
 * Binds the location and geocoding commands to the dispatcher and answers them without holding a
 * thread while they wait for a report or a slot. The two position commands share one provider path
 * but answer differently: the first resolves with a status even when there is no position, the
 * second checks the settings switch and rejects when denied or unavailable. Geocoding checks its
 * arguments, books a slot, waits on a timer if it must, and posts the request to the transfer
 * lane. The provider and the spacing are captured as raw pointers, so they must live as long as
 * the bound handlers.
 */
#include "device/location_commands.h"

#include "app/app.h"
#include "app/commands/dispatcher.h"
#include "core/executor.h"
#include "core/main_thread.h"
#include "core/timers.h"
#include "device/access_commands.h"
#include "device/location.h"
#include "device/service_addresses.h"

#include <any>
#include <memory>

namespace zorlan::device {
namespace {

using app::commands::Call;
using app::commands::DeferredHandler;
using app::commands::Lane;
using app::commands::Reply;
using app::commands::ReplyFn;

// Asks the desktop once and answers when its report (or the 22-second limit) comes: no thread
// waits meanwhile, so eight requests at once cost nothing to the other commands.
void on_location(platform::LocationProvider* provider, core::Timers& timers,
                 std::function<void(const AssistantLocation&)> done) {
  // Without a provider the answer comes at once, before this function returns.
  if (provider == nullptr) {
    done(AssistantLocation{});
    return;
  }
  read_location(*provider, timers, std::move(done));
}

GeocodeSpacing& process_spacing() {
  static GeocodeSpacing spacing(core::system_clock());
  return spacing;
}

// Serves both a refused URL and a finished request, so their errors reach the caller in the same
// record form.
Reply geocode_reply(const FsResult<std::string>& answer) {
  return answer ? app::commands::resolve(*answer)
                : app::commands::reject_record(answer.error().to_json());
}

// The request goes out when its slot comes: a timer, not a sleeping thread, waits for it, and
// the request itself is a transfer.
void geocode_in_turn(app::App& app, GeocodeSpacing& spacing, GeocodeArgs args,
                     GeocodeOptions options, ReplyFn answer) {
  // The URL is built here only to refuse bad arguments early: such a call never reaches book() and
  // so takes no slot.
  if (auto url = geocode_url(args, options.base_url); !url) {
    answer(geocode_reply(url));
    return;
  }
  // The posted work and the drop callback both hold the reply function, hence the shared pointer.
  auto shared = std::make_shared<ReplyFn>(std::move(answer));
  auto send = [&app, args = std::move(args), options = std::move(options), shared] {
    app.transfer_lane().post_or_drop(
        [args, options, shared] {
          (*shared)(geocode_reply(device_location_geocode(args, options)));
        },
        [shared](core::Dropped) {
          (*shared)(
              app::commands::reject_record(DeviceFsError::internal(core::kQuittingText).to_json()));
        });
  };
  // A wait of 0 ms sends at once; with 700 ms the timer runs send later. send holds app by
  // reference, so app must outlive that wait.
  const std::chrono::milliseconds wait = spacing.book();
  if (wait.count() == 0) {
    send();
  } else {
    app.timers().schedule(wait, std::move(send));
  }
}

} // namespace

core::Status bind_location_commands(app::commands::Dispatcher& d, LocationCommandOptions options) {
  d.add_record_reader("GeocodeArgs",
                      [](const core::json::Value& v) { return std::any(read_geocode_args(v)); });
  if (options.geocoder_base_url.empty()) {
    options.geocoder_base_url = std::string(geocoder_base_url());
  }
  // Bindings that bring no spacing of their own share the process's one, and with it the same
  // sequence of slots.
  GeocodeSpacing* spacing = options.spacing != nullptr ? options.spacing : &process_spacing();
  platform::LocationProvider* provider = options.provider;
  std::pair<const char*, DeferredHandler> deferred[] = {
      {"get_assistant_location",
       [provider](Call& call, ReplyFn answer) {
         on_location(provider, call.app().timers(),
                     [answer = std::move(answer)](const AssistantLocation& location) {
                       answer(app::commands::resolve(assistant_location_json(location)));
                     });
       }},
      // The assistant asks the user nothing here: the settings switch is the consent.
      {"device_location_get",
       [provider](Call& call, ReplyFn answer) {
         // A switch that cannot be read is rejected with its own error, apart from one that is
         // off.
         auto enabled = location_tool_enabled(call.app());
         if (!enabled) {
           answer(app::commands::reject_record(enabled.error().to_json()));
           return;
         }
         auto reply = [answer = std::move(answer)](const AssistantLocation& location) {
           auto json = device_location_json(location);
           answer(json ? app::commands::resolve(*json)
                       : app::commands::reject_record(json.error().to_json()));
         };
         // A switched-off tool goes through the same reply as a system denial, so it is rejected
         // as permission required with the same text. The provider is not asked.
         if (!*enabled) {
           AssistantLocation denied;
           denied.status = AssistantLocation::Status::denied;
           reply(denied);
           return;
         }
         on_location(provider, call.app().timers(), std::move(reply));
       }},
      {"device_location_geocode",
       [spacing, base = options.geocoder_base_url](Call& call, ReplyFn answer) {
         geocode_in_turn(call.app(), *spacing, call.record<GeocodeArgs>(0), GeocodeOptions{base},
                         std::move(answer));
       }},
  };
  // The deferred handlers only start their wait; the settings switch reads the grants file.
  for (auto& [name, handler] : deferred) {
    // The first refused binding ends the function; names bound before it are not undone here and
    // later ones are not tried.
    if (auto bound = d.bind_deferred(name, std::move(handler), Lane::blocking); !bound) {
      return bound;
    }
  }
  return d.bind(
      "set_device_location_tool_enabled",
      [](Call& call) { return set_device_location_tool_enabled(call.app(), call.boolean(0)); },
      Lane::blocking);
}

} // namespace zorlan::device
