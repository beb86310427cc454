/*
 * Answers the Ask page's requests to read, set, edge-resize and expand its own window, and lets
 * native code end an expansion. The five calls that take a caller label refuse other windows
 * before doing anything else. The page's coordinates are points, while an expansion saves and
 * restores physical pixels. The shared state is `expand_restore`: a frame stored there is what
 * makes the panel count as expanded, so storing it, taking it out and testing for it must happen
 * under its lock.
 */
#include "ask/ask_frame.h"

#include "app/app.h"
#include "ask/ask_geometry.h"
#include "ask/ask_panel_mode.h"
#include "ask/ask_window.h"
#include "ask/ask_window_state.h"
#include "core/json_writer.h"
#include "core/log.h"
#include "platform/window_edge_resize.h"

#include <cmath>
#include <fmt/format.h>

namespace zorlan::ask {

core::Result<std::string> get_ask_window_frame(const AskContext& ask, std::string_view caller) {
  if (caller != kAskWindowLabel) {
    return core::err(kFrameCallerRefusal);
  }
  platform::WindowSystem& windows = ask.app.window_system();
  // The window system reports pixels, so position and size are divided by this factor: at 2, a
  // window 880 pixels wide is given to the page as 440 points.
  auto factor = windows.scale_factor(kAskWindowLabel);
  if (!factor) {
    return core::err(factor.error());
  }
  auto position = windows.outer_position(kAskWindowLabel);
  if (!position) {
    return core::err(position.error());
  }
  auto size = windows.outer_size(kAskWindowLabel);
  if (!size) {
    return core::err(size.error());
  }
  // Already in points, hence not divided below. The mode comes from the settings at each call, and
  // a poisoned settings lock counts as the bar.
  const platform::LogicalSize minimum = minimum_logical_size(ask_panel_mode(ask.state));
  const double f = *factor;
  std::string out;
  core::json::Writer w(out, core::json::Style::Compact);
  w.begin_object();
  w.key("x");
  w.floating(position->x / f);
  w.key("y");
  w.floating(position->y / f);
  w.key("width");
  w.floating(size->width / f);
  w.key("height");
  w.floating(size->height / f);
  w.key("min_width");
  w.floating(minimum.width);
  w.key("min_height");
  w.floating(minimum.height);
  w.end_object();
  return out;
}

core::Status set_ask_window_frame(const AskContext& ask, std::string_view caller, double x,
                                  double y, double width, double height) {
  if (caller != kAskWindowLabel) {
    return core::err(kFrameCallerRefusal);
  }
  // The minimums below would not stop a NaN: every comparison with it is false, so std::max
  // returns its first argument, the NaN itself.
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(width) || !std::isfinite(height)) {
    return core::err(kFrameNotFinite);
  }
  const platform::LogicalSize minimum = minimum_logical_size(ask_panel_mode(ask.state));
  platform::WindowSystem& windows = ask.app.window_system();
  // In panel mode a request for 300 × 500 becomes 390 × 609. A failed resize returns before the
  // position is touched.
  if (auto resized = windows.set_size(
          kAskWindowLabel, {std::max(width, minimum.width), std::max(height, minimum.height)});
      !resized) {
    return resized;
  }
  return windows.set_logical_position(kAskWindowLabel, {x, y});
}

// A corner is the union of two edge bits. There is no top edge: "north", like an empty or
// differently cased string, yields nullopt, which begin_ask_edge_resize turns into an error.
std::optional<std::uint8_t> edge_mask(std::string_view direction) {
  using platform::kEdgeEast;
  using platform::kEdgeSouth;
  using platform::kEdgeWest;
  if (direction == "west") {
    return kEdgeWest;
  }
  if (direction == "east") {
    return kEdgeEast;
  }
  if (direction == "south") {
    return kEdgeSouth;
  }
  if (direction == "south-west") {
    return kEdgeSouth | kEdgeWest;
  }
  if (direction == "south-east") {
    return kEdgeSouth | kEdgeEast;
  }
  return std::nullopt;
}

core::Status begin_ask_edge_resize(const AskContext& ask, std::string_view caller,
                                   std::string_view direction, platform::WindowEdgeResize& resize) {
  if (caller != kAskWindowLabel) {
    return core::err(kEdgeResizeCallerRefusal);
  }
  const auto mask = edge_mask(direction);
  if (!mask) {
    return core::err(fmt::format("Unsupported Ask resize edge: {}", direction));
  }
  // Read once, before the drag, so a mode change while it runs does not alter the minimums it was
  // given.
  const platform::LogicalSize minimum = minimum_logical_size(ask_panel_mode(ask.state));
  // No lock is held while the drag runs: other calls are served meanwhile, and a frame one of
  // them sets is replaced by the drag's next step.
  (void)resize.track_window_edge_resize(kAskWindowLabel, *mask, minimum.width, minimum.height);
  return {};
}

core::Result<bool> get_ask_window_expanded(const AskContext& ask, std::string_view caller) {
  if (caller != kAskWindowLabel) {
    return core::err(kExpandCallerRefusal);
  }
  auto saved = ask.ask.expand_restore.lock();
  if (!saved) {
    return core::err(kExpandStatePoisoned);
  }
  return (*saved)->has_value();
}

void end_ask_expansion(app::App& app, AskWindowState& ask) {
  bool ended = false;
  // The guard lives only as long as this if statement, so the event below is sent with the lock
  // released. The flag carries out whether there was a frame to drop.
  if (auto saved = ask.expand_restore.lock()) {
    ended = (*saved)->has_value();
    (*saved)->reset();
  }
  if (ended) {
    if (auto sent = app.events().emit_to(kAskWindowLabel, kExpansionEndedEvent, "null"); !sent) {
      core::log_error("ask-window", "failed to report the end of the expansion", sent.error());
    }
  }
}

core::Status set_ask_panel_above_dock(platform::WindowSystem& windows, bool above) {
  if (!windows.has_window(kAskWindowLabel)) {
    return {};
  }
  return windows.set_window_level(kAskWindowLabel, above ? platform::WindowLevel::raised_on_top
                                                         : platform::WindowLevel::on_top);
}

core::Status set_ask_window_expanded(const AskContext& ask, std::string_view caller,
                                     bool expanded) {
  if (caller != kAskWindowLabel) {
    return core::err(kExpandCallerRefusal);
  }
  platform::WindowSystem& windows = ask.app.window_system();
  // Held to the end: two expansions must not both save a frame. Nothing else holds this lock
  // across a window call, and the window calls take no lock of ours.
  auto saved = ask.ask.expand_restore.lock();
  if (!saved) {
    return core::err(kExpandStatePoisoned);
  }
  if (!expanded) {
    // Reading and clearing the slot are one step, so a second collapse finds it empty and succeeds
    // without moving the window.
    const std::optional<AskExpandRestore> restore = std::exchange(**saved, std::nullopt);
    if (!restore) {
      return {};
    }
    if (auto resized = windows.set_physical_size(kAskWindowLabel, restore->size); !resized) {
      return resized;
    }
    if (auto moved = windows.set_physical_position(kAskWindowLabel, restore->position); !moved) {
      return moved;
    }
    return set_ask_panel_above_dock(windows, false);
  }
  // The outer result is a failed query, the inner optional a window on no monitor. Both are
  // settled before a frame is saved, so neither leaves the panel marked as expanded.
  auto monitor = windows.current_monitor(kAskWindowLabel);
  if (!monitor) {
    return core::err(monitor.error());
  }
  if (!*monitor) {
    return core::err(kNoMonitor);
  }
  // Saved only into an empty slot: expanding twice would otherwise store the expanded frame as the
  // one to return to.
  if (!**saved) {
    auto position = windows.outer_position(kAskWindowLabel);
    if (!position) {
      return core::err(position.error());
    }
    auto size = windows.outer_size(kAskWindowLabel);
    if (!size) {
      return core::err(size.error());
    }
    **saved = AskExpandRestore{*position, *size};
  }
  // From here on a failure leaves the saved frame in place, so a later collapse can still go back
  // to it.
  if (auto level = set_ask_panel_above_dock(windows, true); !level) {
    return level;
  }
  const PhysicalFrame frame = expanded_frame(**monitor);
  if (auto resized = windows.set_physical_size(kAskWindowLabel, frame.size); !resized) {
    return resized;
  }
  return windows.set_physical_position(kAskWindowLabel, frame.position);
}

} // namespace zorlan::ask
