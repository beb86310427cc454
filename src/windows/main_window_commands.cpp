/*
 * Binds three command names to handlers on the dispatcher. One answers the current presentation
 * number as decimal text. The two skill commands build a target from the call's text arguments and
 * hand it to present_main_window; they differ in which of the two target slots they fill, the
 * other staying nullopt.
 */
#include "windows/main_window_commands.h"

#include "app/app.h"
#include "app/commands/dispatcher.h"
#include "windows/main_window_presentation.h"

#include <string>
#include <utility>

namespace zorlan::windows {
namespace {

using app::commands::Call;
using app::commands::Reply;

// A success carries no value, so it resolves to null; a failure is rejected with the status's own
// error.
Reply from_status(const core::Status& status) {
  return status ? app::commands::resolve_null() : app::commands::reject(status.error());
}

} // namespace

core::Status bind_main_window_commands(app::commands::Dispatcher& dispatcher,
                                       MainWindowHooks& hooks) {
  std::pair<const char*, app::commands::Handler> handlers[] = {
      // The table lets only the main window ask.
      {"get_main_window_presentation_id",
       [](Call&) { return app::commands::resolve(std::to_string(main_window_presentation_id())); }},
      {"open_skill_lesson_from_reminder",
       [&hooks](Call& call) {
         return from_status(present_main_window(
             call.app(), call.app().state(), hooks,
             SkillLearningPresentationTarget{call.text(0), call.text(1), call.text(2)},
             std::nullopt));
       }},
      {"open_skill_learning_panel",
       [&hooks](Call& call) {
         return from_status(
             present_main_window(call.app(), call.app().state(), hooks, std::nullopt,
                                 SkillDetailPresentationTarget{call.text(0), call.text(1)}));
       }},
  };
  return dispatcher.bind_all(handlers);
}

} // namespace zorlan::windows
