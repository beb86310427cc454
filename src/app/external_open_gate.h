#pragma once

// Which page may open an address outside the application now. A page's script can call the
// opener as often as it likes; the user's own clicks and key presses cannot be made up by it.
// So an address opens only after such an input in the very window that asks (one address per
// input, the input recent), and never more than one a second per window.

#include "core/clock.h"
#include "core/guarded.h"
#include "core/result.h"

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zorlan::app {

// An input counts for this long: a click may wait on the back end for the address it opens.
inline constexpr std::chrono::seconds kOpenGestureMaxAge{15};
inline constexpr std::chrono::seconds kOpenSpacing{1};

inline constexpr std::string_view kOpenNeedsGestureText =
    "Not opened: an address opens only after a click or key press in this window";
inline constexpr std::string_view kOpenTooOftenText =
    "Not opened: asked too often; a window opens at most one address a second";

class ExternalOpenGate {
public:
  // A click, touch or key press the window system delivered to `window` (never one a page made).
  void record_gesture(std::string_view window, core::MonotonicTime at);

  // For the page in `window` asking to open an address at `now`: admits it (and counts it)
  // when the spacing allows and, with `needs_gesture`, when an input came since the last
  // address it opened and at most kOpenGestureMaxAge ago; else the text for the page.
  core::Status admit(std::string_view window, core::MonotonicTime now, bool needs_gesture);

private:
  struct WindowRecord {
    std::optional<core::MonotonicTime> gesture;
    std::optional<core::MonotonicTime> opened;
  };
  core::Guarded<std::map<std::string, WindowRecord, std::less<>>> windows_;
};

} // namespace zorlan::app
