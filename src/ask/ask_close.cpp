/*
 * Runs the close in two halves: the request only sends the current presentation id to the Ask
 * page, and complete_ask_close takes that id back and does the work. Before hiding the window it
 * works out the size to remember, moves the pet and queues the settings writes; afterwards it
 * withdraws the overlay and refreshes the native state. The helpers share AskWindowState, where a
 * frame saved before an expansion stands in for the window's own. Trouble with the size or the pet
 * is only logged, while a failed hide or overlay report fails the close.
 */
#include "ask/ask_close.h"

#include "app/app.h"
#include "app/app_state.h"
#include "app/settings_store.h"
#include "ask/ask_geometry.h"
#include "ask/ask_native_state.h"
#include "ask/ask_panel_mode.h"
#include "ask/ask_presentation.h"
#include "ask/ask_window.h"
#include "ask/ask_window_state.h"
#include "core/executor.h"
#include "core/log.h"
#include "windows/desktop_overlays.h"
#include "windows/pet_placement.h"
#include "windows/pet_position.h"
#include "windows/pet_window_layout.h"

#include <fmt/format.h>

namespace zorlan::ask {
namespace {

using app::desktop_overlays::OverlayKind;

// The expanded panel's frame before it grew, if it is expanded.
core::Result<std::optional<AskExpandRestore>> saved_expansion(AskWindowState& ask) {
  auto saved = ask.expand_restore.lock();
  if (!saved) {
    return core::err(kExpandStatePoisoned);
  }
  // Returns a copy, so the callers make their window calls without holding this lock.
  return **saved;
}

// The panel's frame as the user left it: the one before an expansion, else the window's own.
core::Result<PhysicalFrame> panel_frame(platform::WindowSystem& windows,
                                        const std::optional<AskExpandRestore>& expansion) {
  if (expansion) {
    return PhysicalFrame{expansion->position, expansion->size};
  }
  auto position = windows.outer_position(kAskWindowLabel);
  if (!position) {
    return core::err(position.error());
  }
  auto size = windows.outer_size(kAskWindowLabel);
  if (!size) {
    return core::err(size.error());
  }
  return PhysicalFrame{*position, *size};
}

// The size to remember, when it changed: none when nothing needs writing.
core::Result<std::optional<std::optional<app::AskPanelSize>>>
size_to_remember(const AskContext& ask) {
  platform::WindowSystem& windows = ask.app.window_system();
  auto expansion = saved_expansion(ask.ask);
  if (!expansion) {
    return core::err(expansion.error());
  }
  platform::PhysicalSize size;
  // An expanded panel is remembered at the size it had before it grew, so the expansion itself is
  // not stored as the user's choice.
  if (*expansion) {
    size = (*expansion)->size;
  } else {
    auto outer = windows.outer_size(kAskWindowLabel);
    if (!outer) {
      return core::err(outer.error());
    }
    size = *outer;
  }
  // Both sizes above are in physical pixels, so the window's scale factor has to go along with
  // them.
  auto factor = windows.scale_factor(kAskWindowLabel);
  if (!factor) {
    return core::err(factor.error());
  }
  const std::optional<app::AskPanelSize> remembered = remembered_panel_size(size, *factor);
  auto settings = app::current_settings(ask.state);
  if (!settings) {
    return core::err(settings.error());
  }
  if (settings->ask_panel_size == remembered) {
    return std::optional<std::optional<app::AskPanelSize>>();
  }
  // The outer optional says that a write is due; the inner one is the new setting and is stored as
  // it is, even when empty.
  return std::optional<std::optional<app::AskPanelSize>>(remembered);
}

// One move of the pet, seen twice: the window is moved at once, while the stage is what goes into
// the settings.
struct PetCarry {
  platform::PhysicalPosition stage;  // where the stage goes (saved as petPosition)
  platform::PhysicalPosition window; // where the pet window goes
};

// Where the pet goes now that the panel moved; none when it stays.
core::Result<std::optional<PetCarry>> pet_carry(const AskContext& ask) {
  platform::WindowSystem& windows = ask.app.window_system();
  if (!windows.has_window(windows::kPetWindowLabel)) {
    return std::optional<PetCarry>();
  }
  {
    // A lock that cannot be taken counts as an active recovery, so the pet stays where it is.
    auto recovery = ask.state.display_recovery.lock();
    if (!recovery || (*recovery)->active) {
      // The anchor stays for a close after the recovery.
      return std::optional<PetCarry>();
    }
  }
  std::optional<AskPetAnchor> anchor;
  {
    auto stored = ask.ask.pet_anchor.lock();
    if (!stored) {
      return std::optional<PetCarry>();
    }
    // Taking the anchor empties it, so a later close cannot carry the pet again from the same one.
    // It is gone from here on even when a step below fails or finds no place, which is why the
    // recovery check has to come first.
    anchor = std::exchange(**stored, std::nullopt);
  }
  if (!anchor) {
    return std::optional<PetCarry>();
  }
  auto expansion = saved_expansion(ask.ask);
  // Unlike size_to_remember, a failure to read the saved expansion is not reported here: the
  // window's own frame is used instead.
  auto frame = panel_frame(windows, expansion ? *expansion : std::nullopt);
  if (!frame) {
    return core::err(frame.error());
  }
  const auto corner =
      carried_stage_corner(anchor->stage_corner, anchor->panel_right, anchor->panel_bottom, *frame);
  if (!corner) {
    return std::optional<PetCarry>();
  }
  double pet_scale = 1;
  {
    // The settings are locked just long enough to read the scale; the placement calls below run
    // without the lock.
    auto settings = ask.state.settings.lock();
    if (!settings) {
      return core::err(core::kPoisonedLock);
    }
    pet_scale = (*settings)->pet_scale;
  }
  const double side = windows::pet_stage_side(pet_scale);
  // The carried corner is only a wish: the position that comes back is the one used and saved, and
  // none means the pet stays.
  auto preferred = windows::preferred_pet_physical_position(
      ask.app, app::PetWindowPosition{corner->x, corner->y}, side, side);
  if (!preferred) {
    return core::err(preferred.error());
  }
  if (!*preferred) {
    return std::optional<PetCarry>();
  }
  // The window's place is worked out from the stage's and takes in whether the skill menu or the
  // tutorial is open, so the two positions must not be swapped.
  auto window = windows::pet_window_position_for_stage(
      ask.app, (*preferred)->x, (*preferred)->y, ask.state.skill_menu_open.load(),
      ask.state.skill_tutorial_open.load(), pet_scale);
  if (!window) {
    return core::err(window.error());
  }
  return std::optional(PetCarry{**preferred, *window});
}

// Writes what the close changed, off the main thread and in the order the close decided it.
void persist_close(const AskContext& ask, std::optional<std::optional<app::AskPanelSize>> size,
                   std::optional<platform::PhysicalPosition> pet_stage) {
  if (!size && !pet_stage) {
    return;
  }
  // The values are copied because the caller's locals are gone when the task runs; `app` and
  // `state` are held by reference and must outlive it. One task does both writes, which keeps the
  // size ahead of the pet's place, and a failed first write does not hold back the second.
  ask.app.blocking_pool().post([&app = ask.app, &state = ask.state, size, pet_stage] {
    if (size) {
      auto stored = app::store_settings_change(app, state, [&](app::Settings& settings) {
        settings.ask_panel_size = *size;
        return core::Status{};
      });
      if (!stored) {
        core::log_error("ask-window", "failed to remember the Ask size", stored.error());
      }
    }
    if (pet_stage) {
      auto persisted = windows::persist_pet_position(app, state, pet_stage->x, pet_stage->y);
      if (!persisted) {
        core::log_error("ask-window", "failed to carry the pet to Ask's place", persisted.error());
      }
    }
  });
}

} // namespace

core::Status request_ask_window_close(app::App& app, AskWindowState& ask) {
  const std::uint64_t id = ask.presentation_id.load();
  if (id == 0) {
    return {};
  }
  return app.events().emit_to(kAskWindowLabel, kCloseRequestedEvent, presented_payload(id));
}

core::Result<bool> request_ask_close(const AskContext& ask, std::string_view caller) {
  if (caller != windows::kMainWindowLabel) {
    return core::err(kRequestCloseCallerRefusal);
  }
  platform::WindowSystem& windows = ask.app.window_system();
  if (!windows.has_window(kAskWindowLabel)) {
    return false;
  }
  // A failed visibility query is treated like a hidden panel: the answer is false, not an error.
  if (auto visible = windows.is_visible(kAskWindowLabel); !visible || !*visible) {
    return false;
  }
  if (auto requested = request_ask_window_close(ask.app, ask.ask); !requested) {
    return core::err(requested.error());
  }
  return true;
}

core::Result<bool> complete_ask_close(const AskContext& ask, std::string_view caller,
                                      std::uint64_t presentation_id) {
  if (caller != windows::kMainWindowLabel && caller != kAskWindowLabel) {
    return core::err(kCompleteCloseCallerRefusal);
  }
  // Zero needs its own test: before any presentation the stored id is 0 too, and the comparison
  // alone would accept it. If the page answers with 3 when the current id is 4, nothing is touched
  // and the result is false.
  if (presentation_id == 0 || presentation_id != ask.ask.presentation_id.load()) {
    return false;
  }
  platform::WindowSystem& windows = ask.app.window_system();
  // Without a window there is nothing to measure or hide, but the overlay is still withdrawn below
  // and the close counts as done.
  if (windows.has_window(kAskWindowLabel)) {
    std::optional<std::optional<app::AskPanelSize>> size;
    // Only the panel mode has its size remembered; in another mode `size` stays empty and
    // persist_close leaves the setting alone.
    if (ask_panel_mode(ask.state) == AskPanelMode::panel) {
      auto remembered = size_to_remember(ask);
      if (remembered) {
        size = *remembered;
      } else {
        core::log_error("ask-window", "failed to remember the Ask size", remembered.error());
      }
    }
    std::optional<platform::PhysicalPosition> pet_stage;
    auto carry = pet_carry(ask);
    if (!carry) {
      core::log_error("ask-window", "failed to carry the pet to Ask's place", carry.error());
    } else if (*carry) {
      if (auto moved = windows.set_physical_position(windows::kPetWindowLabel, (*carry)->window);
          !moved) {
        core::log_error("ask-window", "failed to carry the pet to Ask's place", moved.error());
      } else {
        // Set only once the window has really moved, so a failed move does not save a place the
        // pet never reached.
        pet_stage = (*carry)->stage;
      }
    }
    // Queued before the hide, so the size and the pet's place are saved even if hiding then fails.
    persist_close(ask, size, pet_stage);
    // If the hide fails, the overlay is reported as visible again and the native state refreshed,
    // with their own results dropped so that the caller gets the hide's error.
    if (auto hidden = windows.hide(kAskWindowLabel); !hidden) {
      (void)windows::report_desktop_overlay(ask.app, ask.state, ask.pet_hooks,
                                            OverlayKind::AskVisible, true);
      (void)refresh_ask_native_state(ask.app, ask.state);
      return core::err(hidden.error());
    }
  }
  if (auto reported = windows::report_desktop_overlay(ask.app, ask.state, ask.pet_hooks,
                                                      OverlayKind::AskVisible, false);
      !reported) {
    return core::err(reported.error());
  }
  (void)refresh_ask_native_state(ask.app, ask.state);
  // The close stands even if the refresh just above failed, as its result is ignored.
  return true;
}

} // namespace zorlan::ask
