/*
 * Adapts the pet diagnostics to the command dispatcher. Each handler takes its input from the Call
 * and answers with a Reply, which is either resolved text or null, or a rejection carrying a
 * message. bind_pet_surface_commands registers the reader for the probe argument and then the
 * handlers under their command names. The handlers keep no state of their own between calls.
 */
#include "windows/pet_surface_commands.h"

#include "app/app.h"
#include "app/commands/dispatcher.h"
#include "windows/pet_display_state.h"
#include "windows/pet_placement.h"
#include "windows/pet_playback_diagnostic.h"
#include "windows/pet_surface_geometry_probe.h"

#include <any>
#include <utility>

namespace zorlan::windows {
namespace {

using app::commands::Call;
using app::commands::Reply;

Reply display_state(Call& call) {
  auto state = get_pet_display_state(call.app(), call.app().state(), call.text(0), call.text(1));
  return state ? app::commands::resolve(to_json(*state)) : app::commands::reject(state.error());
}

Reply playback_policy(Call& call) {
  app::App& app = call.app();
  return app::commands::resolve(to_json(
      playback_policy_diagnostic(app.window_system(), call.window(), app.clock().wall_ms())));
}

// There is no composition to describe on this desktop.
Reply composition(Call& call) {
  return call.window() == kPetWindowLabel
             ? app::commands::resolve_null()
             : app::commands::reject("composition diagnostics require pet window");
}

Reply geometry_probe(Call& call) {
  auto answer =
      probe_pet_surface_geometry(call.window(), call.record<pet_surface_geometry::Probe>(0));
  // `answer` tells success from failure, while `*answer` is the boolean itself, so a probe
  // answered with false still resolves, with the text "false".
  return answer ? app::commands::resolve(*answer ? "true" : "false")
                : app::commands::reject(answer.error());
}

} // namespace

core::Status bind_pet_surface_commands(app::commands::Dispatcher& dispatcher) {
  // The reader settles only the shape of the argument and throws when it is wrong; the range rules
  // wait until the handler runs.
  dispatcher.add_record_reader("PetSurfaceGeometryProbe", [](const core::json::Value& v) {
    return std::any(pet_surface_geometry::read_probe(v));
  });
  std::pair<const char*, app::commands::Handler> handlers[] = {
      {"get_pet_display_state", display_state},
      {"get_native_playback_policy_diagnostic", playback_policy},
      {"get_windows_pet_composition", composition},
      {"probe_pet_surface_geometry", geometry_probe},
  };
  return dispatcher.bind_all(handlers);
}

} // namespace zorlan::windows
