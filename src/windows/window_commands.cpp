/*
 * Connects the command names that pages send to the window functions that carry them out.
 * bind_window_commands first registers two readers that turn JSON arguments into typed records,
 * then a table of handlers, then the command groups of neighbouring modules. A handler reads its
 * arguments by position, calls a window function with the app's state and often the shared hooks,
 * and turns the result into a resolve or a reject. The first group that fails to bind ends the
 * binding, and its error is returned.
 */
#include "windows/window_commands.h"

#include "app/app.h"
#include "app/commands/dispatcher.h"
#include "app/commands/pet_asset_commands.h"
#include "app/commands/pet_profile_commands.h"
#include "app/commands/user_pet_cache_commands.h"
#include "core/json_read.h"
#include "windows/main_window_commands.h"
#include "windows/main_window_hooks.h"
#include "windows/pet_bootstrap_recovery.h"
#include "windows/pet_drag_commands.h"
#include "windows/pet_input.h"
#include "windows/pet_move_in.h"
#include "windows/pet_position.h"
#include "windows/pet_renderer_readiness.h"
#include "windows/pet_settings.h"
#include "windows/pet_snapshot_commands.h"
#include "windows/pet_surface_commands.h"
#include "windows/pet_visibility.h"

#include <any>
#include <fmt/format.h>
#include <utility>

namespace zorlan::windows {
namespace {

using app::commands::Call;
using app::commands::Reply;

// For commands with nothing to report: success resolves to null, failure rejects with the status's
// message.
Reply from_status(const core::Status& status) {
  return status ? app::commands::resolve_null() : app::commands::reject(status.error());
}

// The pet switch answers with the mutation result of the state it left.
template <class Operation> Reply pet_switch(Call& call, PetWindowHooks& hooks, Operation op) {
  app::App& app = call.app();
  if (auto done = op(app, app.state(), hooks); !done) {
    return app::commands::reject(done.error());
  }
  // Read only after op has succeeded, so the page gets the state as it is after the switch. An
  // error here rejects the command although the switch itself went through.
  auto result = app::current_pet_mutation_result(app.state());
  return result ? app::commands::resolve(app::to_json(*result))
                : app::commands::reject(result.error());
}

// Adds the quotes of a JSON string but escapes nothing, so the word must contain no quote,
// backslash or control character.
std::string quoted(std::string_view word) {
  return fmt::format("\"{}\"", word);
}

} // namespace

core::Status bind_window_commands(app::commands::Dispatcher& dispatcher, PetWindowHooks& hooks) {
  // unbuilt_main_window_hooks answers a reference, and that object has to stay valid as long as
  // the dispatcher, just like hooks a caller passes in.
  return bind_window_commands(dispatcher, hooks, unbuilt_main_window_hooks());
}

core::Status bind_window_commands(app::commands::Dispatcher& dispatcher, PetWindowHooks& hooks,
                                  MainWindowHooks& main_hooks) {
  // The value travels as std::any, so it has to hold exactly the type that the handler of
  // set_pet_hint_input_regions names in call.record; the same goes for the stage reader below.
  dispatcher.add_record_reader("PetHintInputRectList", [](const core::json::Value& v) {
    return std::any(read_hint_input_regions(v));
  });
  dispatcher.add_record_reader("PetRendererStage", [](const core::json::Value& v) {
    const std::string name = core::json::read_string(v);
    auto stage = parse_renderer_stage(name);
    // An unknown name must end the read here: core::json::fail has to leave the reader, because
    // stage is dereferenced right after it.
    if (!stage) {
      core::json::fail(v, fmt::format("unknown variant `{}`, expected one of `target`, "
                                      "`decoded`, `presented`",
                                      name));
    }
    return std::any(*stage);
  });

  // The handlers run after this function has returned, so they may capture the caller's hooks by
  // reference but none of the locals here.
  std::pair<const char*, app::commands::Handler> handlers[] = {
      {"set_pet_scale",
       [&hooks](Call& call) -> Reply {
         auto result = set_pet_scale(call.app(), call.app().state(), hooks, call.number(0));
         return result ? app::commands::resolve(app::to_json(*result))
                       : app::commands::reject(result.error());
       }},
      {"show_pet", [&hooks](Call& call) { return pet_switch(call, hooks, show_pet_inner); }},
      {"hide_pet", [&hooks](Call& call) { return pet_switch(call, hooks, hide_pet_inner); }},
      {"toggle_pet", [&hooks](Call& call) { return pet_switch(call, hooks, toggle_pet_inner); }},
      {"reassert_pet_window",
       [](Call& call) {
         return from_status(reassert_pet_window_if_expected(call.app(), call.app().state()));
       }},
      {"return_pet_window_to",
       [](Call& call) -> Reply {
         auto moved =
             return_pet_window_to(call.app(), call.app().state(), call.number(0), call.number(1));
         // The answer is JSON text, so a bool is written out as the bare word.
         return moved ? app::commands::resolve(*moved ? "true" : "false")
                      : app::commands::reject(moved.error());
       }},
      {"set_pet_input_ready",
       [&hooks](Call& call) {
         return from_status(set_pet_input_ready(call.app(), call.app().state(), hooks,
                                                call.window(), call.boolean(0)));
       }},
      {"set_pet_hint_input_regions",
       [](Call& call) {
         // An absent argument 0 reaches the function as no value, which stays distinct from an
         // empty list. A list that is present is moved out of the call, so the handler reads it
         // only once.
         std::optional<std::vector<app::PetHintInputRect>> regions;
         if (call.has(0)) {
           regions = std::move(call.record<std::vector<app::PetHintInputRect>>(0));
         }
         return from_status(set_pet_hint_input_regions(call.app(), call.app().state(),
                                                       call.window(), std::move(regions)));
       }},
      {"set_pet_renderer_ready",
       [&hooks](Call& call) -> Reply {
         // The stage is optional but keeps its position: argument 5 is read from its own place
         // even when argument 4 is absent.
         std::optional<PetRendererReportStage> stage;
         if (call.has(4)) {
           stage = call.record<PetRendererReportStage>(4);
         }
         auto outcome = set_pet_renderer_ready(call.app(), call.app().state(), hooks, call.window(),
                                               call.text(0), call.text(1), call.unsigned_integer(2),
                                               call.boolean(3), stage, call.boolean(5));
         return outcome ? app::commands::resolve(quoted(outcome_name(*outcome)))
                        : app::commands::reject(outcome.error());
       }},
      {"get_pet_move_in_target",
       [](Call& call) -> Reply {
         auto target = get_pet_move_in_target(call.window(), call.state());
         return target ? app::commands::resolve(move_in_target_json(*target))
                       : app::commands::reject(target.error());
       }},
      {"set_pet_move_in_target",
       [&hooks](Call& call) -> Reply {
         // Without argument 0 the pet id is passed on as an empty optional rather than as empty
         // text; the number in argument 1 is read either way.
         std::optional<std::string> pet_id;
         if (call.has(0)) {
           pet_id = call.text(0);
         }
         auto changed = set_pet_move_in_target(call.app(), call.app().state(), hooks, call.window(),
                                               pet_id, call.unsigned_integer(1));
         return changed ? app::commands::resolve(*changed ? "true" : "false")
                        : app::commands::reject(changed.error());
       }},
  };
  if (auto bound = dispatcher.bind_all(handlers); !bound) {
    return bound;
  }
  if (auto bound = bind_main_window_commands(dispatcher, main_hooks); !bound) {
    return bound;
  }
  if (auto bound = bind_pet_drag_commands(dispatcher); !bound) {
    return bound;
  }
  if (auto bound = bind_pet_surface_commands(dispatcher); !bound) {
    return bound;
  }
  if (auto bound = bind_pet_snapshot_commands(dispatcher, main_hooks); !bound) {
    return bound;
  }
  if (auto bound = bind_pet_bootstrap_recovery_commands(dispatcher); !bound) {
    return bound;
  }
  // A download that changed the active pet decides the pet window's visibility again.
  app::commands::PetAssetCommandOptions assets;
  assets.sync_pet_window_visibility = [&hooks](app::App& app) -> core::Status {
    auto decided = sync_pet_window_visibility(app, app.state(), hooks);
    // The decision itself is dropped; the asset commands learn only whether deciding failed, and
    // with which message.
    return decided ? core::Status{} : core::err(decided.error());
  };
  if (auto bound = app::commands::bind_pet_asset_commands(dispatcher, std::move(assets)); !bound) {
    return bound;
  }
  // The account's pet commands decide the pet window again, and show it, as their pet changes.
  app::PetWindowRequests pet_window;
  // Both lambdas hold the hooks by reference, so copies of pet_window still work on the one hooks
  // object.
  pet_window.sync_visibility = [&hooks](const app::App& app) -> core::Status {
    auto decided = sync_pet_window_visibility(app, app.state(), hooks);
    return decided ? core::Status{} : core::err(decided.error());
  };
  pet_window.show = [&hooks](const app::App& app) -> core::Status {
    auto shown = show_pet_window(app, app.state(), hooks);
    return shown ? core::Status{} : core::err(shown.error());
  };
  // Passed without std::move because the cache commands below need the same requests; only the
  // last use moves them.
  if (auto bound = app::commands::bind_pet_profile_commands(dispatcher, pet_window); !bound) {
    return bound;
  }
  return app::commands::bind_user_pet_cache_commands(dispatcher, std::move(pet_window));
}

} // namespace zorlan::windows
