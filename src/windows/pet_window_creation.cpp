#include "windows/pet_window_creation.h"

#include "app/app.h"
#include "app/app_state.h"
#include "app/locale_config.h"
#include "core/log.h"
#include "windows/pet_input.h"
#include "windows/pet_placement.h"
#include "windows/pet_position.h"
#include "windows/pet_visibility.h"
#include "windows/pet_window_hooks.h"
#include "windows/pet_window_layout.h"

#include <algorithm>

namespace zorlan::windows {
namespace {

void log_failure(std::string_view area, std::string_view text, const core::Status& status) {
  if (!status) {
    core::log_error(area, text, status.error());
  }
}

// A fresh page: nothing it reported before counts until it reports again. Every step runs even
// when an earlier one failed.
void on_pet_page_load_started(const app::App& app, app::AppState& state, PetWindowHooks& hooks) {
  if (auto recovery = state.pet_bootstrap_recovery.lock()) {
    (*recovery)->note_page_load(app.clock().monotonic());
  }
  if (auto readiness = state.pet_renderer_readiness.lock()) {
    **readiness = {};
  } else {
    core::log_error("pet-window", "failed to clear reloading renderer state", core::kPoisonedLock);
  }
  hooks.refresh_ask_native_state();
  state.pet_input_ready.store(false);
  state.skill_cursor_active.store(false);
  log_failure("pet-window", "failed to restore the native cursor on reload",
              hooks.set_pet_skill_cursor(std::nullopt));
  if (auto gate = state.skill_away_request.lock()) {
    (*gate)->reset();
  } else {
    core::log_error("pet-window", "failed to clear timed-away gate", core::kPoisonedLock);
  }
  log_failure("pet-window", "failed to enable reload click-through",
              set_pet_ignore_cursor_events(app, true));
}

// While the pet is dragged, the stage's top-left follows the window.
void on_pet_window_moved(const app::App& app, app::AppState& state,
                         platform::PhysicalPosition window) {
  const double f = effective_window_scale_factor(app.window_system(), kPetWindowLabel);
  double scale = 1;
  if (auto settings = state.settings.lock()) {
    scale = (*settings)->pet_scale;
  }
  // Always the stored scale, also in the tutorial's layout.
  const PetWindowLayout layout =
      pet_window_layout(scale, state.skill_menu_open.load(), state.skill_tutorial_open.load());
  const platform::PhysicalPosition stage =
      stage_point_of_window(window, layout.stage_x, layout.stage_y, f);
  if (auto operation = state.pet_window_operation.lock()) {
    if ((*operation)->phase == app::PetWindowOperationPhase::Dragging) {
      (*operation)->drag_stage_position = app::PetWindowPosition{stage.x, stage.y};
    }
  }
}

// Puts the pet at its preferred place and remembers that place, when there is one.
core::Status place_pet_window(const app::App& app, app::AppState& state,
                              const app::Settings& settings, double stage_side) {
  auto preferred =
      preferred_pet_physical_position(app, settings.pet_position, stage_side, stage_side);
  if (!preferred) {
    return core::err(preferred.error());
  }
  if (!*preferred) {
    return {};
  }
  const platform::PhysicalPosition stage = **preferred;
  auto window =
      pet_window_position_for_stage(app, stage.x, stage.y, false, false, settings.pet_scale);
  if (!window) {
    return core::err(window.error());
  }
  if (auto moved = app.window_system().set_physical_position(kPetWindowLabel, *window); !moved) {
    return moved;
  }
  if (auto persisted = persist_pet_position_from_any_thread(
          app, state, stage.x, stage.y, "failed to persist initial window position");
      !persisted) {
    core::log_error("pet-position", "failed to persist initial window position", persisted.error());
  }
  return {};
}

} // namespace

core::Status create_pet_window(const app::App& app, app::AppState& state, PetWindowHooks& hooks,
                               const PetWindowBuilder& build) {
  app::Settings settings;
  if (auto stored = state.settings.lock()) {
    settings = **stored;
  }
  const double m = pet_stage_side(settings.pet_scale);
  platform::WindowSystem& windows = app.window_system();

  // The page-load handler is in place before the page starts loading.
  windows.listen([&app, &state, &hooks](const platform::WindowEvent& event) {
    if (event.label == kPetWindowLabel &&
        std::holds_alternative<platform::WindowPageLoadStarted>(event.what)) {
      on_pet_page_load_started(app, state, hooks);
    }
  });
  const PetWindowSpec spec{
      kPetWindowLabel,
      kPetWindowLabel,
      std::string(app::locale_config::window_title(settings.locale, kPetWindowLabel)),
      {std::max(m, kPetStageBaseSide), m + kPetStageTopBand}};
  if (auto built = build(spec); !built) {
    return built;
  }

  platform::PetPanel* panel = app.pet_panel();
  if (panel == nullptr || !panel->configure_frame_constraints()) {
    return core::err(kFrameConstraintsUnavailable);
  }
  // On every workspace, as a panel that belongs to no single one. A desktop without
  // workspace hints still gets the pet on the one in view.
  log_failure("pet-window", "failed to show the pet on every workspace",
              windows.set_visible_on_all_workspaces(kPetWindowLabel, true));
  if (!panel->prepare_snapshot_panel()) {
    return core::err(kSnapshotPanelUnavailable);
  }
  if (!hooks.prepare_pet_skill_cursor_panel()) {
    return core::err(kSkillCursorPanelUnavailable);
  }
  if (auto through = set_pet_ignore_cursor_events(app, true); !through) {
    return through;
  }
  // The panel's clear pixels let clicks through to the windows below, as the pet's own window
  // server would: only what the pet draws and the hints its page names take the pointer.
  if (auto drawn = windows.set_drawn_pointer_region(kPetWindowLabel, {}); !drawn) {
    return drawn;
  }
  if (auto placed = place_pet_window(app, state, settings, m); !placed) {
    return placed;
  }
  if (auto background = windows.set_background_color(kPetWindowLabel, platform::Color{0, 0, 0, 0});
      !background) {
    return background;
  }
  windows.listen([&app, &state](const platform::WindowEvent& event) {
    if (event.label != kPetWindowLabel) {
      return;
    }
    if (const auto* moved = std::get_if<platform::WindowMoved>(&event.what)) {
      on_pet_window_moved(app, state, moved->position);
    }
  });
  auto decided = sync_pet_window_visibility_inner(app, state, hooks, /*skip_prepare=*/true,
                                                  /*wellness_handoff=*/false);
  return decided ? core::Status() : core::Status(core::err(decided.error()));
}

} // namespace zorlan::windows
