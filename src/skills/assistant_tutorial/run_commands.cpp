/*
 * Connects the pages to the run machine. Readers turn JSON arguments into steps, actions and
 * targets, and three command handlers use the results. A start passes the calling window's label
 * and target to start_tutorial; an action is checked against a table of windows before the machine
 * sees it; the read command answers with a copy of the run's state, or null without one. Errors
 * become rejected replies, while an action the machine ignores resolves to false.
 */
#include "skills/assistant_tutorial/run_commands.h"

#include "app/commands/dispatcher.h"
#include "core/json_read.h"
#include "skills/assistant_tutorial/run_machine.h"
#include "skills/assistant_tutorial/target_reader.h"
#include "skills/assistant_tutorial/tutorial_start.h"

#include <algorithm>
#include <initializer_list>

namespace zorlan::skills::assistant_tutorial {
namespace {

using app::commands::Call;
using app::commands::Reply;

// An initializer_list only points at its elements. The braces of the namespace-scope table below
// keep them alive as long as the table; a row built from a temporary list elsewhere could dangle.
struct WindowActions {
  std::string_view window;
  std::initializer_list<Action> actions;
};

const WindowActions kWindowActions[] = {
    {kTutorialWindow,
     {Action::Ready, Action::GotIt, Action::Summon, Action::Typed, Action::Enter, Action::Next,
      Action::Skip, Action::Escape, Action::Interrupted}},
    {"reminder", {Action::ReminderReady, Action::Escape}},
    {"main", {Action::Skip, Action::Interrupted}},
};

} // namespace

// A window without a row may send nothing. For example, "main" may send Skip but not Escape.
bool window_may_send(std::string_view window, Action action) {
  for (const WindowActions& entry : kWindowActions) {
    if (entry.window == window) {
      return std::ranges::find(entry.actions, action) != entry.actions.end();
    }
  }
  return false;
}

core::Status bind_run_commands(app::commands::Dispatcher& dispatcher,
                               const StartServices& services) {
  dispatcher.add_record_reader("AssistantTutorialStep", [](const core::json::Value& v) {
    const std::string name = core::json::read_string(v);
    const auto step = parse_step(name);
    // fail must not return, because the step is dereferenced right after it.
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
  dispatcher.add_record_reader("AssistantTutorialTarget",
                               [](const core::json::Value& v) { return std::any(read_target(v)); });
  RunMachine& machine = services.machine;
  std::pair<const char*, app::commands::Handler> handlers[] = {
      {"start_assistant_tutorial",
       [&services](Call& call) -> Reply {
         auto started = start_tutorial(services, call.window(), call.record<Target>(0));
         return started ? app::commands::resolve(to_json(*started))
                        : app::commands::reject(started.error());
       }},
      {"assistant_tutorial_action",
       [&machine](Call& call) -> Reply {
         // The arguments are the run id, the step the page believes is current, and the action.
         // The window check comes first, so a refused action leaves the run untouched.
         const Action action = call.record<Action>(2);
         if (!window_may_send(call.window(), action)) {
           return app::commands::reject(kActionUnavailable);
         }
         auto moved = machine.advance_impl(call.text(0), call.record<Step>(1), action);
         return moved ? app::commands::resolve(*moved ? "true" : "false")
                      : app::commands::reject(moved.error());
       }},
      {"get_assistant_tutorial",
       [&machine](Call&) -> Reply {
         const auto current = machine.snapshot();
         return current ? app::commands::resolve(to_json(*current)) : app::commands::resolve_null();
       }},
  };
  return dispatcher.bind_all(handlers);
}

} // namespace zorlan::skills::assistant_tutorial
