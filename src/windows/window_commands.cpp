#include "windows/window_commands.h"

#include "app/app.h"
#include "app/commands/dispatcher.h"
#include "windows/pet_settings.h"

namespace zorlan::windows {

using app::commands::Call;
using app::commands::Reply;

core::Status bind_window_commands(app::commands::Dispatcher& dispatcher, PetWindowHooks& hooks) {
  return dispatcher.bind("set_pet_scale", [&hooks](Call& call) -> Reply {
    auto result = set_pet_scale(call.app(), call.app().state(), hooks, call.number(0));
    return result ? app::commands::resolve(app::to_json(*result))
                  : app::commands::reject(result.error());
  });
}

} // namespace zorlan::windows
