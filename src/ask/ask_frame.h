#pragma once

// The Ask panel's frame as its page draws its own chrome: reading and setting it in points,
// resizing it from an edge while the button is held, and expanding it over the whole monitor.

#include "ask/ask_context.h"
#include "core/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorlan::app {
class App;
} // namespace zorlan::app

namespace zorlan::platform {
class WindowEdgeResize;
class WindowSystem;
} // namespace zorlan::platform

namespace zorlan::ask {

inline constexpr const char* kFrameCallerRefusal = "Ask frame is only available to the Ask window";
inline constexpr const char* kEdgeResizeCallerRefusal =
    "Ask edge resize is only available to the Ask window";
inline constexpr const char* kExpandCallerRefusal =
    "Ask expand is only available to the Ask window";
// Sent to the Ask window, without payload, when native code ends an expansion the page asked
// for (a fresh presentation, a panel recentred after a display recovery): its toggle follows.
inline constexpr const char* kExpansionEndedEvent = "ask://expansion-ended";
inline constexpr const char* kFrameNotFinite = "Ask frame must be finite";
inline constexpr const char* kNoMonitor = "no monitor available for Ask window";

// {"x","y","width","height","min_width","min_height"} in points (the minimums' keys keep their
// underscores).
core::Result<std::string> get_ask_window_frame(const AskContext& ask, std::string_view caller);

// Sets the size (never below the mode's minimums), then the position, unclamped; refuses a
// number that is not finite before touching the window.
core::Status set_ask_window_frame(const AskContext& ask, std::string_view caller, double x,
                                  double y, double width, double height);

// The edge mask of a direction ("west", "east", "south", "south-west", "south-east"), exactly.
std::optional<std::uint8_t> edge_mask(std::string_view direction);

// Waits until the drag from that edge has ended (off the main thread); answers success also
// when no drag happened.
core::Status begin_ask_edge_resize(const AskContext& ask, std::string_view caller,
                                   std::string_view direction, platform::WindowEdgeResize& resize);

// Expands over the monitor (saving the frame once, at level 25) or restores the saved frame
// (level 3); collapsing without a saved frame changes nothing. Holds the expansion lock across
// its window calls, the one place allowed to.
core::Status set_ask_window_expanded(const AskContext& ask, std::string_view caller, bool expanded);

// Whether the panel is expanded (a frame to restore is saved), for a page that loads while it
// is.
core::Result<bool> get_ask_window_expanded(const AskContext& ask, std::string_view caller);

// Ends an expansion without restoring its frame and tells the Ask window when there was one; a
// poisoned lock skips it.
void end_ask_expansion(app::App& app, AskWindowState& ask);

// Level 25 above the desktop's docks, else 3; nothing without the Ask window.
core::Status set_ask_panel_above_dock(platform::WindowSystem& windows, bool above);

} // namespace zorlan::ask
