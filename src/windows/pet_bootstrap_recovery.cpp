/*
 * Decides whether a silent pet page may be reloaded, and carries out that reload in two steps.
 * Both steps build the same context text from live state. The first hands it to the recovery gate
 * and returns the gate's answer; the second presents it again with a ticket, and the pet window is
 * reloaded only if the gate redeems both. The dispatcher bindings at the end expose the steps as
 * commands, and the main window is the one window they serve.
 */
#include "windows/pet_bootstrap_recovery.h"

#include "app/active_pet_selection.h"
#include "app/app.h"
#include "app/app_state.h"
#include "app/commands/dispatcher.h"
#include "app/settings_json.h"
#include "app/settings_store.h"
#include "core/json_writer.h"
#include "windows/pet_display_state.h"
#include "windows/pet_move_in.h"
#include "windows/pet_placement.h"
#include "windows/pet_renderer_readiness.h"

#include <utility>

namespace zorlan::windows {
namespace {

namespace recovery = pets::pet_bootstrap_recovery;
using app::commands::Call;
using app::commands::Reply;

// The prefix keeps account ids apart from the signed-out key: an account whose uid is "anonymous"
// yields "account:anonymous", not "anonymous". The caller's key must match this text exactly.
std::string account_key_of(const std::optional<pets::UserPetCacheRuntime>& runtime) {
  return runtime ? "account:" + runtime->account_uid : "anonymous";
}

// Whether the pet ought to be on screen, going by the native side's own gates, with a page that
// has not said anything yet.
core::Result<bool> pet_awaits_its_page(const app::App& app, app::AppState& state,
                                       std::string_view pet_id, std::string_view asset_state_id) {
  // This also validates the two ids and reads the window, so a failure there is an error here and
  // not a plain "no".
  auto display = get_pet_display_state(app, state, pet_id, asset_state_id);
  if (!display) {
    return core::err(display.error());
  }
  // `should_show` can't be used for this test: it requires a ready renderer, and a page that never
  // reported has none, so recovery would be ruled out in just the case it exists for. The gates
  // are therefore checked one by one.
  if (!display->pet_enabled || !display->has_available_pet || !display->window_exists ||
      display->display_recovery_active || display->wellness_gate != WellnessGate::Allow) {
    return false;
  }
  if (state.pet_input_ready.load()) {
    return false;
  }
  {
    auto readiness = state.pet_renderer_readiness.lock();
    if (!readiness) {
      return core::err(core::kPoisonedLock);
    }
    // Any announced render, whatever its pet: the page is alive.
    if ((*readiness)->target) {
      return false;
    }
  }
  {
    // A pending skill-away request counts as a reason for the pet to be absent, so its mere
    // presence is enough; its content isn't looked at.
    auto away = state.skill_away_request.lock();
    if (!away) {
      return core::err(core::kPoisonedLock);
    }
    if ((*away)->has_value()) {
      return false;
    }
  }
  auto move_in = pet_move_in_suppresses_active_pet(state);
  if (!move_in) {
    return core::err(move_in.error());
  }
  if (*move_in || state.desktop_overlays.snapshot().any()) {
    return false;
  }
  return !state.assistant_tutorial_active.load();
}

} // namespace

core::Result<std::optional<std::string>>
pet_bootstrap_context(const app::App& app, app::AppState& state, std::string_view account_key,
                      std::string_view pet_id, std::string_view asset_state_id) {
  // Checked first, so ids that form no identity are reported as an error even when a reload would
  // be ruled out anyway.
  auto identity = pet_renderer_identity(pet_id, asset_state_id);
  if (!identity) {
    return core::err(identity.error());
  }
  auto awaits = pet_awaits_its_page(app, state, pet_id, asset_state_id);
  if (!awaits) {
    return core::err(awaits.error());
  }
  if (!*awaits) {
    return std::optional<std::string>();
  }
  auto active = app::effective_active_pet_id(state);
  if (!active) {
    return core::err(active.error());
  }
  // A request about a pet that is no longer the active one gets no context, so a page that lags
  // behind a pet switch can't reload the window for the old pet.
  if (*active != identity->pet_id) {
    return std::optional<std::string>();
  }
  auto settings = app::current_settings(state);
  if (!settings) {
    return core::err(settings.error());
  }
  // Held until the return because `runtime` refers into the guarded value. The settings were
  // fetched before it so that this lock is not held during that read.
  auto cache = state.user_pet_cache.lock();
  if (!cache) {
    return core::err(core::kPoisonedLock);
  }
  const std::optional<pets::UserPetCacheRuntime>& runtime = **cache;
  // With no account loaded only "anonymous" passes; with uid "u1" loaded only "account:u1" does.
  if (account_key != account_key_of(runtime)) {
    return std::optional<std::string>();
  }
  // The text is compared between the two steps, so element order and the compact style must be the
  // same for both. Signed out, with pet "p" and state "s", it reads
  // ["anonymous","p","s",{settings},null]. Anything added here also makes a change of that value
  // between the steps count as a changed context.
  std::string out;
  core::json::Writer w(out, core::json::Style::Compact);
  w.begin_array();
  w.string(account_key);
  w.string(pet_id);
  w.string(asset_state_id);
  app::write_settings_view(w, *settings);
  if (runtime) {
    pets::write_user_pet_cache(w, runtime->cache);
  } else {
    w.null();
  }
  w.end_array();
  return std::optional<std::string>(std::move(out));
}

namespace {

// The context the main window's request is for; any other window is refused.
core::Result<std::optional<std::string>>
main_window_context(const app::App& app, app::AppState& state, std::string_view window,
                    std::string_view account_key, std::string_view pet_id,
                    std::string_view asset_state_id) {
  // Refused before any state is read, so another window gets this error whatever the pet's
  // condition.
  if (window != kMainWindowLabel) {
    return core::err(kOnlyMainRecoversPet);
  }
  return pet_bootstrap_context(app, state, account_key, pet_id, asset_state_id);
}

} // namespace

// A missing context becomes the ordinary answer Unavailable; errors are kept for failed reads. The
// context is complete before the gate is locked, so the gate's lock is never held together with
// the locks taken to build it.
core::Result<recovery::Preparation>
prepare_pet_bootstrap_recovery(const app::App& app, app::AppState& state, std::string_view window,
                               std::string_view account_key, std::string_view pet_id,
                               std::string_view asset_state_id) {
  auto context = main_window_context(app, state, window, account_key, pet_id, asset_state_id);
  if (!context) {
    return core::err(context.error());
  }
  if (!*context) {
    return recovery::Preparation{recovery::Unavailable{}};
  }
  auto gate = state.pet_bootstrap_recovery.lock();
  if (!gate) {
    return core::err(core::kPoisonedLock);
  }
  return (*gate)->prepare(std::move(**context), app.clock().monotonic());
}

// False means the request was turned down and nothing was reloaded: either there is no context
// now, or the gate did not accept the ticket. Errors cover failed reads, a wrong window and a
// failed reload.
core::Result<bool> recover_pet_bootstrap(const app::App& app, app::AppState& state,
                                         std::string_view window, std::uint64_t ticket,
                                         std::string_view account_key, std::string_view pet_id,
                                         std::string_view asset_state_id) {
  auto context = main_window_context(app, state, window, account_key, pet_id, asset_state_id);
  if (!context) {
    return core::err(context.error());
  }
  if (!*context) {
    return false;
  }
  {
    // The block releases the gate before the window calls. Redeeming comes first, so a pet window
    // found missing below has used up the ticket too.
    auto gate = state.pet_bootstrap_recovery.lock();
    if (!gate) {
      return core::err(core::kPoisonedLock);
    }
    if (!(*gate)->redeem(ticket, **context, app.clock().monotonic())) {
      return false;
    }
  }
  platform::WindowSystem& windows = app.window_system();
  if (!windows.has_window(kPetWindowLabel)) {
    return core::err(kPetWindowMissing);
  }
  if (auto reloaded = windows.reload(kPetWindowLabel); !reloaded) {
    return core::err(reloaded.error());
  }
  return true;
}

// If the first binding fails, the second is not attempted and the first failure is returned.
core::Status bind_pet_bootstrap_recovery_commands(app::commands::Dispatcher& dispatcher) {
  auto status = dispatcher.bind("prepare_pet_bootstrap_recovery", [](Call& call) -> Reply {
    auto answer = prepare_pet_bootstrap_recovery(call.app(), call.app().state(), call.window(),
                                                 call.text(0), call.text(1), call.text(2));
    return answer ? app::commands::resolve(recovery::to_json(*answer))
                  : app::commands::reject(answer.error());
  });
  if (!status) {
    return status;
  }
  // The ticket is argument 0 here, which moves the three texts to 1, 2 and 3; in the prepare
  // command they are 0, 1 and 2.
  return dispatcher.bind("recover_pet_bootstrap", [](Call& call) -> Reply {
    auto answer =
        recover_pet_bootstrap(call.app(), call.app().state(), call.window(),
                              call.unsigned_integer(0), call.text(1), call.text(2), call.text(3));
    // A refusal resolves with false, so the page must look at the value; only errors reject.
    return answer ? app::commands::resolve(*answer ? "true" : "false")
                  : app::commands::reject(answer.error());
  });
}

} // namespace zorlan::windows
