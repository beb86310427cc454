#pragma once

// Moving a window with the pointer while the primary button is held. The window manager's own
// move comes first: it follows the pointer smoothly and knows the desktop's edges. Where it
// offers none (or no window manager runs), the window follows the pointer from here, keeping
// the offset it had from the pointer when the move started, until the button comes up.

#include "core/result.h"
#include "platform/geometry.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zorlan::platform {
class Pointer;
class WindowSystem;
} // namespace zorlan::platform

namespace zorlan::windows {

inline constexpr std::chrono::milliseconds kWindowFollowPeriod{16};
inline constexpr const char* kWindowMoveButtonUp = "the window cannot be dragged now";

enum class WindowMoveKind {
  WindowManager, // the window manager moves it
  FollowPointer, // it follows the pointer from here
};

// On the main thread.
class WindowMove {
public:
  WindowMove(platform::WindowSystem& windows, platform::Pointer& pointer)
      : windows_(windows), pointer_(pointer) {}
  WindowMove(const WindowMove&) = delete;
  WindowMove& operator=(const WindowMove&) = delete;

  // Starts moving the window labelled `label`; a move already following the pointer ends
  // first. Refused once the button is up: a window manager handed a move then would keep the
  // window on the pointer until the next click.
  core::Result<WindowMoveKind> start(std::string_view label);
  bool following() const { return following_.has_value(); }

private:
  struct Follow {
    std::string label;
    platform::PhysicalPosition offset; // the window's top-left from the pointer
    platform::PhysicalPosition at;     // where the window was last put
  };

  void stop();
  void schedule(std::uint64_t generation);
  void follow(std::uint64_t generation);

  platform::WindowSystem& windows_;
  platform::Pointer& pointer_;
  std::optional<Follow> following_;
  // A scheduled step carries the generation it was started with and stops when it no longer
  // matches.
  std::uint64_t generation_ = 0;
  // Steps already scheduled when this goes away find it gone.
  std::shared_ptr<WindowMove*> self_ = std::make_shared<WindowMove*>(this);
};

} // namespace zorlan::windows
