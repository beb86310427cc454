#include "ask/ask_commands.h"

#include "app/app.h"
#include "app/commands/dispatcher.h"
#include "ask/ask_availability.h"
#include "ask/ask_native_state.h"

#include <utility>

namespace zorlan::ask {
namespace {

using app::commands::Call;
using app::commands::Reply;

Reply boolean(bool value) {
  return app::commands::resolve(value ? "true" : "false");
}

} // namespace

core::Status bind_ask_commands(app::commands::Dispatcher& dispatcher, AskCommandServices services) {
  // The table lets only the main window call these.
  std::pair<const char*, app::commands::Handler> handlers[] = {
      {"get_ask_native_state",
       [](Call& call) -> Reply {
         auto native = ask_native_state(call.app(), call.app().state());
         return native ? app::commands::resolve(to_json(*native))
                       : app::commands::reject(native.error());
       }},
      {"set_ask_shortcut_available",
       [&reminders = services.reminders](Call& call) -> Reply {
         auto changed =
             set_ask_shortcut_available(call.app(), call.app().state(), reminders, call.boolean(0));
         return changed ? boolean(*changed) : app::commands::reject(changed.error());
       }},
      {"get_ask_shortcut_permission",
       [&keys = services.keys](Call& call) -> Reply {
         return boolean(get_ask_shortcut_permission(keys, call.boolean(0)));
       }},
  };
  return dispatcher.bind_all(handlers);
}

} // namespace zorlan::ask
