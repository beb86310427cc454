/*
 * Turns the state of the settings, screensaver, away timer, overlays and tutorial into one outcome
 * for the pet window: left alone, hidden or shown. A decision runs on the main thread under the
 * visibility writer, copies its inputs one lock at a time, then acts on that copy. Each hide
 * raises a counter that queued shows compare when they run, so a late show cannot undo a newer
 * hide. The user's switches write `pet_enabled` before asking for a decision, because the decision
 * reads that flag from the settings. A place worked out for a show is stored after the writer is
 * released.
 */
#include "windows/pet_visibility.h"

#include "app/app.h"
#include "app/app_state.h"
#include "app/settings_store.h"
#include "core/executor.h"
#include "core/log.h"
#include "windows/pet_input.h"
#include "windows/pet_move_in.h"
#include "windows/pet_placement.h"
#include "windows/pet_position.h"
#include "windows/pet_resize.h"
#include "windows/pet_wellness_gate.h"
#include "windows/pet_window_hooks.h"
#include "windows/pet_window_layout.h"
#include "windows/pet_window_operation.h"
#include "windows/pet_window_steps.h"

#include <optional>
#include <utility>

namespace zorlan::windows {
namespace {

core::Result<app::Settings> copy_settings(app::AppState& state) {
  return app::current_settings(state);
}

// Only the presence of a value counts, not its content. The lock ends with the call, so the answer
// is a snapshot.
core::Result<bool> renderer_presented(app::AppState& state) {
  auto readiness = state.pet_renderer_readiness.lock();
  if (!readiness) {
    return core::err(core::kPoisonedLock);
  }
  return (*readiness)->presented.has_value();
}

// A hidden panel gets its panel options back before it is shown.
core::Status reapply_window_options(platform::WindowSystem& windows) {
  // A failure in a checked step ends the show before the window is resized, placed or ordered in.
  if (auto s = windows.set_decorations(kPetWindowLabel, false); !s) {
    return s;
  }
  if (auto s = windows.set_always_on_top(kPetWindowLabel, true); !s) {
    return s;
  }
  // The shadow and the workspace are hints the compositor and the window manager may ignore.
  (void)windows.set_shadow(kPetWindowLabel, false);
  (void)windows.set_visible_on_all_workspaces(kPetWindowLabel, true);
  if (auto s = windows.set_fullscreen(kPetWindowLabel, false); !s) {
    return s;
  }
  return windows.set_background_color(kPetWindowLabel, platform::Color{0, 0, 0, 0});
}

} // namespace

core::MainThread& pet_visibility_thread(const app::App& app) {
  return app.window_system().main_thread();
}

namespace {

// The decision runs on the main thread; the settings file is written off it, by a task posted
// with no lock held.
void store_shown_place(const app::App& app, app::AppState& state,
                       platform::PhysicalPosition place) {
  // `place` is copied because the caller's value is gone when the task runs; `app` and `state` are
  // references and must outlive the task.
  app.blocking_pool().post([&app, &state, place] {
    if (auto stored = persist_pet_position(app, state, place.x, place.y); !stored) {
      core::log_error("pet-position", "failed to persist the place of a shown pet", stored.error());
    }
  });
}

} // namespace

core::Result<app::Settings> sync_pet_window_visibility_inner_with_writer_held(
    const app::App& app, app::AppState& state, PetWindowHooks& hooks, bool skip_prepare,
    bool wellness_handoff, std::optional<platform::PhysicalPosition>* place_to_store) {
  auto inputs = read_pet_visibility_inputs(state, wellness_handoff);
  if (!inputs) {
    return core::err(inputs.error());
  }
  const PetVisibilityInputs& in = *inputs;
  // Returns before anything is touched: visibility, click-through and the hide counter stay as
  // they are, so a show that is already queued remains valid.
  if (in.gate == WellnessGate::Preserve) {
    return in.settings;
  }
  auto presented = renderer_presented(state);
  if (!presented) {
    return core::err(presented.error());
  }
  const bool input_ready = state.pet_input_ready.load();
  const bool menu_open = state.skill_menu_open.load();
  const bool cursor_active = state.skill_cursor_active.load();

  platform::WindowSystem& windows = app.window_system();
  // A missing window is an error even when the outcome would have been to hide it.
  if (!windows.has_window(kPetWindowLabel)) {
    return core::err(kPetWindowNotFound);
  }
  auto visible = windows.is_visible(kPetWindowLabel);
  if (!visible) {
    return core::err(visible.error());
  }

  // One reason is enough to hide. With a pet available, `pet_enabled` true and the gate at Allow,
  // a pending timed-away request alone still hides the pet.
  const bool hide = in.gate == WellnessGate::Hide || in.move_in_suppressed || in.desktop_overlay ||
                    in.assistant_tutorial || in.timed_away || !in.wanted();
  if (hide) {
    // A show still queued from an earlier decision must not undo this one.
    state.pet_hide_sequence.fetch_add(1);
    // The counter above is raised even for a window that reads as hidden, since its show may be
    // queued and not yet run; only the hide call itself is skipped.
    if (*visible) {
      if (auto hidden = windows.hide(kPetWindowLabel); !hidden) {
        return core::err(hidden.error());
      }
    }
    (void)set_pet_ignore_cursor_events(app, true);
    return in.settings;
  }

  // The pet takes the pointer once a frame is on screen, or while it needs it for the skill
  // cursor or an open skill menu.
  const bool takes_pointer = *presented || cursor_active || (input_ready && menu_open);
  // The flag is inverted: the call takes whether clicks pass through. With no frame presented and
  // no skill cursor, an open menu gives `takes_pointer` true if the page's input is ready, so
  // false is passed; if it is not ready, true is passed and clicks go through.
  if (auto through = set_pet_ignore_cursor_events(app, !takes_pointer); !through) {
    return core::err(through.error());
  }
  // A visible pet is neither resized nor placed again. Only its order can change, when it belongs
  // directly below the screensaver.
  if (*visible) {
    if (in.below_screensaver) {
      if (auto shown = show_pet_overlay_window_below_screensaver(app); !shown) {
        return core::err(shown.error());
      }
    }
    return in.settings;
  }
  if (auto options = reapply_window_options(windows); !options) {
    return core::err(options.error());
  }
  // Creation skips this step because it has just placed the window itself. No stage point is
  // worked out then, so nothing is stored either.
  if (!skip_prepare) {
    auto stage = prepare_pet_window_for_show(app, state, hooks, in.settings);
    if (!stage) {
      return core::err(stage.error());
    }
    // Avoids a needless write. A stored (100, 200) with a stage at (100, 200) stores nothing; a
    // stage at (100, 210), or no stored position, does. `*stage` is empty when there was no
    // preferred place.
    if (*stage && (!in.settings.pet_position ||
                   *in.settings.pet_position != app::PetWindowPosition{(*stage)->x, (*stage)->y})) {
      if (place_to_store != nullptr) {
        *place_to_store = **stage;
      } else {
        store_shown_place(app, state, **stage);
      }
    }
  }
  // Comes last, so the panel is ordered in with its options, size and place already requested.
  // Success means the show was queued, not that the pet is on screen yet.
  auto shown = in.below_screensaver ? show_pet_overlay_window_below_screensaver(app)
                                    : show_pet_overlay_window(app);
  if (!shown) {
    return core::err(shown.error());
  }
  return in.settings;
}

core::Result<app::Settings>
sync_pet_window_visibility_inner(const app::App& app, app::AppState& state, PetWindowHooks& hooks,
                                 bool skip_prepare, bool wellness_handoff) {
  core::MainThread& main = pet_visibility_thread(app);
  // Off the main thread the shown pet's new place is written here and a failed write answered;
  // on it, the write finishes behind and a failure is logged.
  const bool awaits_write = !main.is_current();
  std::optional<platform::PhysicalPosition> place;
  auto decided = main.call([&]() -> core::Result<app::Settings> {
    // The inner lambda exists for its scope: the writer is released when it returns, before the
    // storing task is posted below.
    auto result = [&]() -> core::Result<app::Settings> {
      auto writer = state.pet_visibility_writer.lock();
      if (!writer) {
        return core::err(core::kPoisonedLock);
      }
      return sync_pet_window_visibility_inner_with_writer_held(app, state, hooks, skip_prepare,
                                                               wellness_handoff, &place);
    }();
    // `exchange` empties `place`, so the check after `call()` does not store the same point a
    // second time.
    if (place && !awaits_write) {
      store_shown_place(app, state, *std::exchange(place, std::nullopt));
    }
    return result;
  });
  // Reached with a place only when called off the main thread. A failed write turns the answer
  // into an error although the show has already been queued.
  if (decided && place) {
    if (auto stored = persist_pet_position(app, state, place->x, place->y); !stored) {
      return core::err(stored.error());
    }
  }
  return decided;
}

core::Result<app::Settings> sync_pet_window_visibility(const app::App& app, app::AppState& state,
                                                       PetWindowHooks& hooks) {
  if (auto updated = update_pet_window(app, state, hooks, /*visibility=*/true); !updated) {
    return core::err(updated.error());
  }
  auto settings = copy_settings(state);
  if (!settings) {
    return settings;
  }
  // While the Ask window closes it is hidden with its flag still set; its own close path
  // refreshes the state then.
  auto ask_shown = app.window_system().is_visible("ask");
  // A failed visibility query counts as hidden.
  const bool ask_hidden = !ask_shown || !*ask_shown;
  // Skips the refresh in one case: the window is hidden while its flag is still set. Hidden with
  // the flag clear, or visible with either flag, refreshes.
  if (!(ask_hidden && state.desktop_overlays.snapshot().ask_visible)) {
    hooks.refresh_ask_native_state();
  }
  return settings;
}

// Works with two points: the stage, where the pet stands, and the window's corner, which depends
// on the layout around the stage. An empty answer is a success without a preferred place, and
// leaves the window where it was.
core::Result<std::optional<platform::PhysicalPosition>>
prepare_pet_window_for_show(const app::App& app, app::AppState& state, PetWindowHooks& hooks,
                            const app::Settings& settings) {
  const bool menu_open = state.skill_menu_open.load();
  const bool tutorial_open = state.skill_tutorial_open.load();
  // Runs before any position is read, so the fallback hint below comes from the window after its
  // resize.
  if (auto resized = apply_pet_window_size_inner(app, state, hooks); !resized) {
    return core::err(resized.error());
  }
  platform::WindowSystem& windows = app.window_system();
  // The stored position wins. Without one, the window's current stage serves as the hint, and if
  // that is unknown too, the placement is asked with no hint.
  std::optional<app::PetWindowPosition> hint = settings.pet_position;
  if (!hint) {
    // The stored scale, also in the tutorial's layout.
    if (const auto stage = current_pet_stage_position(
            windows, pet_window_layout(settings.pet_scale, menu_open, tutorial_open))) {
      hint = app::PetWindowPosition{stage->x, stage->y};
    }
  }
  const double m = pet_stage_side(settings.pet_scale);
  auto preferred = preferred_pet_physical_position(app, hint, m, m);
  if (!preferred) {
    return core::err(preferred.error());
  }
  if (!*preferred) {
    return std::optional<platform::PhysicalPosition>();
  }
  const platform::PhysicalPosition stage = **preferred;
  // Uses the same menu and tutorial flags as the hint above. They are read once at the top, so a
  // change in between cannot mix two layouts.
  auto window = pet_window_position_for_stage(app, stage.x, stage.y, menu_open, tutorial_open,
                                              settings.pet_scale);
  if (!window) {
    return core::err(window.error());
  }
  if (auto moved = windows.set_physical_position(kPetWindowLabel, *window); !moved) {
    return core::err(moved.error());
  }
  // Answers the stage point, not the window's corner, because the caller compares it with
  // `pet_position` and stores it there.
  return std::optional(stage);
}

core::Status show_pet_overlay_window(const app::App& app) {
  platform::PetPanel* panel = app.pet_panel();
  if (panel == nullptr || !app.window_system().has_window(kPetWindowLabel)) {
    return core::err(kPetPanelNotFound);
  }
  (void)app.window_system().set_visible_on_all_workspaces(kPetWindowLabel, true);
  // The check is created here, when the show is queued, so a hide decided between now and the
  // show's turn cancels it.
  panel->show_after_pending_geometry(pet_not_hidden_since_now(app));
  return {};
}

// Remembers the hide count of this moment. If it is 4 and a hide raises it to 5, the check fails
// and keeps failing, even after a later decision to show, which queues a show with its own count.
// Without a state the check is always true. The state must outlive the returned function.
std::function<bool()> pet_not_hidden_since_now(const app::App& app) {
  app::AppState* state = app.try_state();
  const std::uint64_t hides = state != nullptr ? state->pet_hide_sequence.load() : 0;
  return [state, hides] { return state == nullptr || state->pet_hide_sequence.load() == hides; };
}

namespace {

// Repeats the decision's tests but answers success without acting when the pet is not expected.
// Unlike the full decision it also requires a presented frame, so an open menu or skill cursor is
// not enough, and any gate other than Allow ends it.
core::Status reassert_with_writer(const app::App& app, app::AppState& state) {
  auto writer = state.pet_visibility_writer.lock();
  if (!writer) {
    return core::err(core::kPoisonedLock);
  }
  auto inputs = read_pet_visibility_inputs(state, /*wellness_handoff=*/false);
  if (!inputs) {
    return core::err(inputs.error());
  }
  if (inputs->gate != WellnessGate::Allow || inputs->timed_away || inputs->move_in_suppressed ||
      inputs->desktop_overlay || inputs->assistant_tutorial) {
    return {};
  }
  auto presented = renderer_presented(state);
  if (!presented) {
    return core::err(presented.error());
  }
  if (!inputs->wanted() || !*presented) {
    return {};
  }
  if (!app.window_system().has_window(kPetWindowLabel)) {
    return core::err(kPetWindowNotFound);
  }
  return show_pet_overlay_window(app);
}

} // namespace

core::Status reassert_pet_window_if_expected(const app::App& app, app::AppState& state) {
  return pet_visibility_thread(app).call([&] { return reassert_with_writer(app, state); });
}

core::Result<app::Settings> show_pet_window(const app::App& app, app::AppState& state,
                                            PetWindowHooks& hooks) {
  auto settings = copy_settings(state);
  if (!settings) {
    return settings;
  }
  // An already enabled pet costs no settings write.
  if (!settings->pet_enabled) {
    if (auto changed =
            app::update_settings(app, state, [](app::Settings& s) { s.pet_enabled = true; });
        !changed) {
      return core::err(changed.error());
    }
  }
  auto decided = sync_pet_window_visibility(app, state, hooks);
  if (!decided) {
    return decided;
  }
  // The decision leaves a visible pet's order alone outside a wellness hand-off, so this step is
  // what brings it to the front.
  if (auto reasserted = reassert_pet_window_if_expected(app, state); !reasserted) {
    return core::err(reasserted.error());
  }
  return decided;
}

core::Result<app::Settings> show_pet_inner(const app::App& app, app::AppState& state,
                                           PetWindowHooks& hooks) {
  // Sets the flag without looking first; `show_pet_window` then finds it set and skips its own
  // write.
  if (auto changed =
          app::update_settings(app, state, [](app::Settings& s) { s.pet_enabled = true; });
      !changed) {
    return core::err(changed.error());
  }
  return show_pet_window(app, state, hooks);
}

core::Result<app::Settings> hide_pet_inner(const app::App& app, app::AppState& state,
                                           PetWindowHooks& hooks) {
  if (auto changed =
          app::update_settings(app, state, [](app::Settings& s) { s.pet_enabled = false; });
      !changed) {
    return core::err(changed.error());
  }
  // With the flag off `wanted()` is false, so the decision hides the pet unless the gate says
  // Preserve.
  return sync_pet_window_visibility(app, state, hooks);
}

core::Result<app::Settings> toggle_pet_inner(const app::App& app, app::AppState& state,
                                             PetWindowHooks& hooks) {
  auto settings = copy_settings(state);
  if (!settings) {
    return settings;
  }
  // Switches on the setting, not on what is visible: an enabled pet hidden by the screensaver is
  // turned off, not shown.
  return settings->pet_enabled ? hide_pet_inner(app, state, hooks)
                               : show_pet_inner(app, state, hooks);
}

// The settings are checked first, so the cache lock is taken only when they hold no pet. A cache
// that is not loaded counts as having none.
core::Result<bool> has_available_pet(app::AppState& state, const app::Settings& settings) {
  if (!settings.pets.empty()) {
    return true;
  }
  auto cache = state.user_pet_cache.lock();
  if (!cache) {
    return core::err(core::kPoisonedLock);
  }
  const auto& runtime = **cache;
  return runtime.has_value() && !runtime->cache.user_pets.empty();
}

// A failure at any input answers an error, so a caller never decides on a half-filled set.
core::Result<PetVisibilityInputs> read_pet_visibility_inputs(app::AppState& state,
                                                             bool wellness_handoff) {
  PetVisibilityInputs in;
  auto settings = copy_settings(state);
  if (!settings) {
    return core::err(settings.error());
  }
  in.settings = std::move(*settings);
  auto has_pet = has_available_pet(state, in.settings);
  if (!has_pet) {
    return core::err(has_pet.error());
  }
  in.has_available_pet = *has_pet;
  {
    // Both answers come from one hold of the lock, so the gate and the below-screensaver choice
    // describe the same moment.
    auto screensaver = state.screensaver.lock();
    if (!screensaver) {
      return core::err(core::kPoisonedLock);
    }
    in.gate = pet_window_wellness_gate(**screensaver, wellness_handoff);
    in.below_screensaver = pet_shows_below_screensaver(**screensaver, wellness_handoff);
  }
  {
    auto away = state.skill_away_request.lock();
    if (!away) {
      return core::err(core::kPoisonedLock);
    }
    in.timed_away = (*away)->has_value();
  }
  auto suppressed = pet_move_in_suppresses_active_pet(state);
  if (!suppressed) {
    return core::err(suppressed.error());
  }
  in.move_in_suppressed = *suppressed;
  in.desktop_overlay = state.desktop_overlays.snapshot().any();
  in.assistant_tutorial = state.assistant_tutorial_active.load();
  return in;
}

} // namespace zorlan::windows
