#include "skills/assistant_tutorial/tutorial_commands.h"

#include "app/commands/dispatcher.h"
#include "skills/assistant_tutorial/progress.h"

namespace zorlan::skills::assistant_tutorial {
namespace {

using app::commands::Call;
using app::commands::Reply;

Reply boolean_reply(const core::Result<bool>& answer) {
  return answer ? app::commands::resolve(*answer ? "true" : "false")
                : app::commands::reject(answer.error());
}

} // namespace

core::Status bind_tutorial_commands(app::commands::Dispatcher& dispatcher) {
  // The table lets only the main window call these; they touch files, so they run on the
  // blocking pool.
  const std::pair<const char*, app::commands::Handler> handlers[] = {
      {"has_shown_assistant_tutorial",
       [](Call& call) { return boolean_reply(has_been_shown(call.app(), call.text(0))); }},
      {"mark_assistant_tutorial_shown",
       [](Call& call) { return boolean_reply(mark_shown(call.app(), call.text(0))); }},
  };
  for (const auto& [name, handler] : handlers) {
    if (auto bound = dispatcher.bind(name, handler, app::commands::Lane::blocking); !bound) {
      return bound;
    }
  }
  return {};
}

} // namespace zorlan::skills::assistant_tutorial
