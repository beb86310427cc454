/*
 * Binds the pet page's skill commands to the functions that do the work, turning call arguments
 * into parameters and results into replies. The menu and away handlers reach the application
 * through the call itself, and the window hooks by a captured reference that must stay valid as
 * long as the handlers are bound. All the handlers are handed to the dispatcher together.
 */
#include "skills/pet_window/pet_skill_commands.h"

#include "app/app.h"
#include "app/commands/dispatcher.h"
#include "skills/pet_window/skill_away.h"
#include "skills/pet_window/skill_menu.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace zorlan::skills {
namespace {

using app::commands::Call;
using app::commands::Reply;

Reply status_reply(const core::Status& status) {
  return status ? app::commands::resolve_null() : app::commands::reject(status.error());
}

// The prelayout serves another platform's two-phase layout; here the page goes straight to
// set_pet_skill_menu_open.
Reply no_prelayout(Call&) {
  return app::commands::resolve("false");
}

} // namespace

core::Status bind_pet_skill_commands(app::commands::Dispatcher& dispatcher,
                                     windows::PetWindowHooks& hooks, core::Timers& timers) {
  // "layoutGeneration" (index 1) is accepted and not used on this platform.
  auto set_menu_open = [&hooks](Call& call) {
    // The trace is optional; a call without a third argument passes none.
    const std::optional<std::string> trace =
        call.has(2) ? std::optional(call.text(2)) : std::nullopt;
    auto generation =
        set_pet_skill_menu_open(call.app(), call.app().state(), hooks, call.boolean(0), trace);
    if (!generation) {
      return app::commands::reject(generation.error());
    }
    // Three outcomes reach the page: a rejection on error, the generation as a number, or null
    // when there is none.
    return *generation ? app::commands::resolve(std::to_string(**generation))
                       : app::commands::resolve_null();
  };
  // The page's argument order differs from the function's: the text at index 0 is passed last.
  auto finish_menu = [](Call& call) {
    return status_reply(finish_pet_skill_menu_resize_transition(
        call.app(), call.boolean(1), call.unsigned_integer(2), call.text(0)));
  };
  // One deadline table serves every begin call, so a repeated id finds its earlier arming. It must
  // be owned by a shared pointer, because arm() calls shared_from_this() to keep the table alive
  // until its timers fire.
  auto begin_away = [&hooks, deadlines = std::make_shared<AwayDeadlines>(timers)](Call& call) {
    const SkillAwayServices away{call.app(), call.app().state(), hooks, deadlines};
    return status_reply(begin_pet_skill_away(away, call.text(0), call.unsigned_integer(1)));
  };
  // Needs no hooks: cancelling ends the claim without touching the window's visibility.
  auto cancel_away = [](Call& call) {
    return status_reply(cancel_pet_skill_away(call.app().state(), call.text(0)));
  };
  auto restore_away = [&hooks](Call& call) {
    return status_reply(
        restore_pet_after_skill_away(call.app(), call.app().state(), hooks, call.text(0)));
  };
  std::pair<const char*, app::commands::Handler> handlers[] = {
      {"set_pet_skill_menu_open", set_menu_open},
      {"finish_pet_skill_menu_resize_transition", finish_menu},
      {"prepare_windows_pet_skill_menu_layout", no_prelayout},
      {"confirm_windows_pet_skill_menu_layout", no_prelayout},
      {"cancel_windows_pet_skill_menu_layout", no_prelayout},
      {"begin_pet_skill_away", begin_away},
      {"cancel_pet_skill_away", cancel_away},
      {"restore_pet_after_skill_away", restore_away},
  };
  return dispatcher.bind_all(handlers);
}

} // namespace zorlan::skills
