#include "skills/assistant_tutorial/tutorial_commands.h"

#include "app/commands/dispatcher.h"
#include "core/json_read.h"
#include "skills/assistant_tutorial/progress.h"
#include "skills/assistant_tutorial/steps.h"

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
  dispatcher.add_record_reader("AssistantTutorialStep", [](const core::json::Value& v) {
    const std::string name = core::json::read_string(v);
    const auto step = parse_step(name);
    if (!step) {
      core::json::fail(v, unknown_step_text(name));
    }
    return std::any(*step);
  });
  dispatcher.add_record_reader("AssistantTutorialAction", [](const core::json::Value& v) {
    const std::string name = core::json::read_string(v);
    const auto action = parse_action(name);
    if (!action) {
      core::json::fail(v, unknown_action_text(name));
    }
    return std::any(*action);
  });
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
