/*
 * Moves a window along with the pointer when the window system does not take the move over. A
 * start records the window's offset from the pointer and schedules a step; each step places the
 * window and schedules the next, until the button is up or placing fails. Raising generation_
 * cancels steps already queued.
 */
#include "windows/window_move.h"

#include "platform/coordinates.h"
#include "platform/pointer.h"
#include "platform/window_system.h"

namespace zorlan::windows {

core::Result<WindowMoveKind> WindowMove::start(std::string_view label) {
  // Comes before the checks, so even a refused start ends the previous move.
  stop();
  if (!pointer_.primary_button_pressed()) {
    return core::err(kWindowMoveButtonUp);
  }
  auto handed_over = windows_.start_system_move(label);
  if (!handed_over) {
    return core::err(handed_over.error());
  }
  if (*handed_over) {
    return WindowMoveKind::WindowManager;
  }
  const auto pointer = pointer_.position();
  if (!pointer) {
    return core::err("the pointer's position cannot be read");
  }
  auto window = windows_.outer_position(label);
  if (!window) {
    return core::err(window.error());
  }
  // A window at x 100 with the pointer at 130 gives an offset of -30; when the pointer reaches
  // 200, the window goes to 170.
  following_ = Follow{std::string(label),
                      {platform::saturating_sub(window->x, pointer->x),
                       platform::saturating_sub(window->y, pointer->y)},
                      *window};
  schedule(generation_);
  return WindowMoveKind::FollowPointer;
}

void WindowMove::stop() {
  ++generation_;
  following_.reset();
}

void WindowMove::schedule(std::uint64_t generation) {
  windows_.post_after(kWindowFollowPeriod, [self = std::weak_ptr(self_), generation] {
    if (auto alive = self.lock()) {
      (*alive)->follow(generation);
    }
  });
}

void WindowMove::follow(std::uint64_t generation) {
  if (!following_ || generation != generation_) {
    return;
  }
  // No last step on the release: the end of a drag reads where the window is then.
  if (!pointer_.primary_button_pressed()) {
    stop();
    return;
  }
  // An unreadable position skips this step's move but keeps the following going, and an unmoved
  // target makes no window call.
  if (const auto pointer = pointer_.position()) {
    const platform::PhysicalPosition target{
        platform::saturating_add(pointer->x, following_->offset.x),
        platform::saturating_add(pointer->y, following_->offset.y)};
    if (target != following_->at) {
      if (!windows_.set_physical_position(following_->label, target)) {
        stop(); // the window is gone
        return;
      }
      following_->at = target;
    }
  }
  schedule(generation);
}

} // namespace zorlan::windows
