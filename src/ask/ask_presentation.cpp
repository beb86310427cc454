/*
 * Brings the Ask panel on screen and answers questions about its mode, id and visibility. A
 * request to present passes a row of refusals, then either refocuses a visible panel under its
 * current id or takes a hidden one through placement, the overlay report, a new id, the show and
 * the event to the page. Placement is beside the pet or centred, and both use the opening size
 * from the settings. The presentation id and the pet anchor live in the shared window state. A
 * failed show or event hides the panel again and corrects the overlay report.
 */
#include "ask/ask_presentation.h"

#include "app/app.h"
#include "app/app_state.h"
#include "ask/ask_frame.h"
#include "ask/ask_geometry.h"
#include "ask/ask_native_state.h"
#include "ask/ask_panel_mode.h"
#include "ask/ask_window.h"
#include "platform/coordinates.h"
#include "windows/desktop_overlays.h"
#include "windows/main_window_hooks.h"
#include "windows/pet_placement.h"
#include "windows/pet_window_layout.h"

#include <fmt/format.h>

namespace zorlan::ask {
namespace {

using app::desktop_overlays::OverlayKind;

// The tutorial's runtime answers while a run exists; without one no run can be active.
bool assistant_tutorial_active(const AskContext& ask) {
  return ask.main_hooks.assistant_tutorial_step().has_value();
}

core::Status report_ask_overlay(const AskContext& ask, bool visible) {
  return windows::report_desktop_overlay(ask.app, ask.state, ask.pet_hooks, OverlayKind::AskVisible,
                                         visible);
}

// The panel is already up: it only takes the keyboard again and its page focuses the composer.
core::Result<std::uint64_t> focus_visible_panel(const AskContext& ask) {
  if (auto shown = show_and_focus_ask_window(ask.app.window_system()); !shown) {
    return core::err(shown.error());
  }
  // Loaded, not advanced: the page still holds this id from its presentation and quotes it back to
  // close the panel, so a new number here would make the page's own stale.
  const std::uint64_t id = ask.ask.presentation_id.load();
  if (auto sent = ask.app.events().emit_all(kComposerFocusRequestedEvent, presented_payload(id));
      !sent) {
    return core::err(sent.error());
  }
  (void)refresh_ask_native_state(ask.app, ask.state);
  return id;
}

// Anchors the panel beside the pet, or clears the anchor when the pet is not ready. A poisoned
// anchor lock is left as it is and the presentation goes on.
core::Status place_panel(const AskContext& ask, bool pet_ready) {
  std::optional<AskPetAnchor> anchor;
  if (pet_ready) {
    // An error here returns before the store below, so a failed placement leaves the previous
    // anchor as it was.
    auto placed = position_ask_window(ask);
    if (!placed) {
      return core::err(placed.error());
    }
    anchor = *placed;
  }
  if (auto stored = ask.ask.pet_anchor.lock()) {
    **stored = anchor;
  }
  // By now the stored anchor is empty, so a panel centred on the pet's screen is not taken for one
  // placed against the stage.
  if (!pet_ready) {
    return centre_ask_window(ask, windows::kPetWindowLabel);
  }
  return {};
}

} // namespace

// The doubled braces are fmt's escapes for literal ones: id 7 gives
// {"presentationId":7,"version":1}.
std::string presented_payload(std::uint64_t id) {
  return fmt::format(R"({{"presentationId":{},"version":1}})", id);
}

core::Status show_and_focus_ask_window(platform::WindowSystem& windows) {
  if (!windows.has_window(kAskWindowLabel)) {
    return core::err(kAskPanelNotFound);
  }
  return windows.show_and_focus(kAskWindowLabel);
}

core::Result<std::uint64_t> present_ask_window(const AskContext& ask, std::string_view caller) {
  // Checked ahead of the caller, so during a tutorial run every window gets the tutorial's
  // refusal, whoever asks.
  if (assistant_tutorial_active(ask)) {
    return core::err(kTutorialOwnsDesktop);
  }
  if (caller != windows::kMainWindowLabel) {
    return core::err(kPresentCallerRefusal);
  }
  if (!ask.state.ask_shortcut_available.load()) {
    return core::err(kAskUnavailable);
  }
  platform::WindowSystem& windows = ask.app.window_system();
  if (!windows.has_window(kAskWindowLabel)) {
    return core::err(kAskWindowNotFound);
  }
  // A failed query is answered as an error, not taken as hidden: a panel that is in fact up would
  // otherwise be moved and given a new id under its page.
  auto visible = windows.is_visible(kAskWindowLabel);
  if (!visible) {
    return core::err(visible.error());
  }
  if (*visible) {
    return focus_visible_panel(ask);
  }
  // Needed only for a fresh presentation. The pet window must exist even when the pet is not ready
  // and the panel will be centred, while a visible panel was refocused above without this check.
  if (!windows.has_window(windows::kPetWindowLabel)) {
    return core::err(kPetWindowNotFound);
  }
  auto native = ask_native_state(ask.app, ask.state);
  if (!native) {
    return core::err(native.error());
  }
  (void)windows.set_min_size(kAskWindowLabel, minimum_logical_size(ask_panel_mode(ask.state)));
  // The minimum size is set just before this because placement resizes the window: a larger
  // minimum left by the other mode could keep it from shrinking to the opening size.
  if (auto placed = place_panel(ask, native->pet_ready); !placed) {
    return core::err(placed.error());
  }
  // Reported before the panel shows. On failure the report is withdrawn, the first error is the
  // one answered, and neither the id nor the window's visibility has changed.
  if (auto reported = report_ask_overlay(ask, true); !reported) {
    (void)report_ask_overlay(ask, false);
    return core::err(reported.error());
  }
  // fetch_add answers the old value, so the first presentation goes from 0 to 1. The id is taken
  // after the steps above have succeeded, but a show that fails below still uses it up, so ids
  // rise without being consecutive in what the user saw.
  const std::uint64_t id = ask.ask.presentation_id.fetch_add(1) + 1;
  // A fresh presentation starts unexpanded, and the level goes back with it before the window is
  // shown.
  end_ask_expansion(ask.app, ask.ask);
  (void)set_ask_panel_above_dock(windows, false);
  // One status carries both failures: the event goes out only after a successful show, and either
  // error leads to the same undoing below.
  core::Status shown = show_and_focus_ask_window(windows);
  if (shown) {
    shown = ask.app.events().emit_all(kPresentedEvent, presented_payload(id));
  }
  if (!shown) {
    // The overlay report follows what really happened: if the hide fails too, the panel may still
    // be on screen and stays reported as visible.
    const bool hidden = windows.hide(kAskWindowLabel).ok();
    (void)report_ask_overlay(ask, !hidden);
    (void)refresh_ask_native_state(ask.app, ask.state);
    return core::err(shown.error());
  }
  (void)refresh_ask_native_state(ask.app, ask.state);
  return id;
}

// Reads everything it needs before it touches the window, so a failed query leaves the panel where
// it was. Only the move and the resize at the end change it, and a failed resize leaves it already
// moved.
core::Result<AskPetAnchor> position_ask_window(const AskContext& ask) {
  platform::WindowSystem& windows = ask.app.window_system();
  auto monitor =
      windows::monitor_for_visible_pet_stage(ask.app, ask.state, windows::kPetWindowLabel);
  if (!monitor) {
    return core::err(monitor.error());
  }
  // The query has two layers: an error above when it failed, an empty answer here when it worked
  // but found no monitor.
  if (!*monitor) {
    return core::err(kNoMonitor);
  }
  const platform::PhysicalRect area = (*monitor)->work_area;
  const double factor = (*monitor)->scale_factor;
  const platform::LogicalSize opening = ask_opening_logical_size(ask.state);
  auto pet_position = windows.outer_position(windows::kPetWindowLabel);
  if (!pet_position) {
    return core::err(pet_position.error());
  }
  auto pet_size = windows.outer_size(windows::kPetWindowLabel);
  if (!pet_size) {
    return core::err(pet_size.error());
  }
  auto layout = windows::current_pet_window_layout(ask.state);
  if (!layout) {
    return core::err(layout.error());
  }
  const platform::PhysicalSize ask_size = physical_ask_size(opening, factor);
  // The layout says which part of the pet window is the stage. The panel is aligned to that part,
  // not to the window's outer edges.
  const StagePixels stage = stage_pixels(
      {*pet_position, *pet_size}, {layout->width, layout->height, layout->stage_x, layout->stage_y,
                                   layout->stage_width, layout->stage_height});
  const platform::PhysicalPosition position =
      anchored_ask_position(stage, ask_size, area, factor, opening);
  if (auto moved = windows.set_physical_position(kAskWindowLabel, position); !moved) {
    return core::err(moved.error());
  }
  if (auto resized = windows.set_physical_size(kAskWindowLabel, ask_size); !resized) {
    return core::err(resized.error());
  }
  // The edges come from the requested position and size, not from reading the window back.
  // Widening before the addition keeps a position near the 32-bit limit from overflowing; x 1000
  // with width 880 gives a right edge of 1880.
  return AskPetAnchor{stage.corner, std::int64_t{position.x} + ask_size.width,
                      std::int64_t{position.y} + ask_size.height};
}

core::Status centre_ask_window(const AskContext& ask, std::string_view on) {
  platform::WindowSystem& windows = ask.app.window_system();
  // Resized first, because the outer size read further down must be the new one for the centring
  // to come out right.
  if (auto resized = windows.set_size(kAskWindowLabel, ask_opening_logical_size(ask.state));
      !resized) {
    return resized;
  }
  std::optional<platform::Monitor> monitor;
  // A missing window, a failed query and an empty answer all fall through to the primary monitor;
  // only that one's failure is an error.
  if (windows.has_window(on)) {
    if (auto current = windows.current_monitor(on); current && *current) {
      monitor = *current;
    }
  }
  if (!monitor) {
    auto primary = windows.primary_monitor();
    if (!primary) {
      return core::err(primary.error());
    }
    if (!*primary) {
      return core::err(kNoMonitor);
    }
    monitor = *primary;
  }
  auto size = windows.outer_size(kAskWindowLabel);
  if (!size) {
    return core::err(size.error());
  }
  // Half the spare room goes on each side: a 440 pixel panel in an area 1920 wide starting at x
  // 1920 lands at 1920 + 740 = 2660. The sum is done in 64 bits and may go negative, so a panel
  // larger than the area sticks out evenly on both sides.
  const platform::PhysicalRect& area = monitor->work_area;
  return windows.set_physical_position(
      kAskWindowLabel,
      {platform::saturate_i32(area.x + (std::int64_t{area.width} - size->width) / 2),
       platform::saturate_i32(area.y + (std::int64_t{area.height} - size->height) / 2)});
}

core::Result<std::string> get_ask_panel_mode(const AskContext& ask, std::string_view caller) {
  if (caller != windows::kMainWindowLabel && caller != kAskWindowLabel) {
    return core::err(kPanelModeCallerRefusal);
  }
  return std::string(to_string(ask_panel_mode(ask.state)));
}

core::Result<std::uint64_t> get_ask_window_presentation_id(const AskContext& ask,
                                                           std::string_view caller) {
  if (caller != windows::kMainWindowLabel && caller != kAskWindowLabel) {
    return core::err(kPresentationIdCallerRefusal);
  }
  return ask.ask.presentation_id.load();
}

core::Result<bool> is_ask_window_visible(const AskContext& ask, std::string_view caller) {
  if (caller != windows::kMainWindowLabel) {
    return core::err(kVisibilityCallerRefusal);
  }
  platform::WindowSystem& windows = ask.app.window_system();
  if (!windows.has_window(kAskWindowLabel)) {
    return false;
  }
  // A failed query becomes false here, whereas presenting reports it, so false does not prove that
  // the panel is hidden.
  auto visible = windows.is_visible(kAskWindowLabel);
  return visible && *visible;
}

} // namespace zorlan::ask
