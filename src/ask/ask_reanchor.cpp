#include "ask/ask_reanchor.h"

#include "app/app.h"
#include "ask/ask_frame.h"
#include "ask/ask_geometry.h"
#include "ask/ask_presentation.h"
#include "ask/ask_window.h"
#include "ask/ask_window_state.h"
#include "core/log.h"

namespace zorlan::ask {
namespace {

constexpr const char* kReanchorFailed = "failed to re-anchor after display recovery";

// The panel lies on no work area: back to a plain presentation in the middle of a screen.
void recentre(const AskContext& ask) {
  end_ask_expansion(ask.app, ask.ask);
  (void)set_ask_panel_above_dock(ask.app.window_system(), false);
  (void)centre_ask_window(ask, kAskWindowLabel);
}

// Pushed inside the first work area it overlaps; recentred when there is none.
core::Status clamp_onto_desktop(const AskContext& ask) {
  platform::WindowSystem& windows = ask.app.window_system();
  auto position = windows.outer_position(kAskWindowLabel);
  if (!position) {
    return core::err(position.error());
  }
  auto size = windows.outer_size(kAskWindowLabel);
  if (!size) {
    return core::err(size.error());
  }
  auto monitors = windows.available_monitors();
  if (!monitors) {
    return core::err(monitors.error());
  }
  const PhysicalFrame frame{*position, *size};
  for (const platform::Monitor& monitor : *monitors) {
    if (overlaps(frame, monitor.work_area)) {
      const platform::PhysicalPosition clamped = clamp_into(frame, monitor.work_area);
      return clamped == *position ? core::Status{}
                                  : windows.set_physical_position(kAskWindowLabel, clamped);
    }
  }
  recentre(ask);
  return {};
}

} // namespace

void reassert_ask_window_after_display_recovery(const AskContext& ask) {
  platform::WindowSystem& windows = ask.app.window_system();
  if (auto visible = windows.is_visible(kAskWindowLabel); !visible || !*visible) {
    return;
  }
  if (auto placed = clamp_onto_desktop(ask); !placed) {
    core::log_error("ask-window", kReanchorFailed, placed.error());
  }
  // Raised once the geometry changes queued before it have run. The pet panel's own delayed
  // show would bring the pet back over a visible Ask panel, so the panel re-applies its level,
  // which restacks it, instead.
  windows.main_thread().post([&windows, &ask = ask.ask] {
    bool expanded = false;
    if (auto saved = ask.expand_restore.lock()) {
      expanded = (*saved)->has_value();
    }
    (void)set_ask_panel_above_dock(windows, expanded);
  });
}

} // namespace zorlan::ask
