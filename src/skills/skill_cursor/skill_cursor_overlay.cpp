#include "skills/skill_cursor/skill_cursor_overlay.h"

#include "platform/pointer.h"
#include "windows/pet_surface_evidence.h"

#include <cmath>
#include <utility>

namespace zorlan::skills {

using platform::SkillCursorDesktopEvent;

SkillCursorOverlay::SkillCursorOverlay(platform::SkillCursorDesktop& desktop,
                                       platform::Pointer& pointer, core::Timers& timers,
                                       std::function<bool()> pet_window_visible)
    : desktop_(desktop), pointer_(pointer), timers_(timers),
      pet_window_visible_(std::move(pet_window_visible)) {
  desktop_.watch(
      [this](SkillCursorDesktopEvent event, std::optional<platform::ForegroundHolder> holder) {
        on_event(event, holder);
      });
}

bool SkillCursorOverlay::prepare_panel() {
  panel_ready_ = desktop_.prepare_panel();
  if (panel_ready_ && !installed_) {
    desktop_.set_shown(false);
  }
  return panel_ready_;
}

std::optional<std::uint64_t> SkillCursorOverlay::install(std::span<const std::uint8_t> png,
                                                         double scale, Completion done) {
  if (png.empty() || !std::isfinite(scale) || scale <= 0 || !prepare_panel()) {
    done(false);
    return std::nullopt;
  }
  const std::optional<std::uint32_t> width = desktop_.set_picture(png);
  if (!width || *width == 0) {
    done(false);
    return std::nullopt;
  }
  // The pixel width is the side in points at scale 1; density chunks are ignored.
  side_ = *width * scale;
  desktop_.set_side(side_);
  follow_pointer();

  const std::uint64_t generation = ++generation_;
  installed_ = true;
  activation_pending_ = true;
  if (!previous_holder_) {
    previous_holder_ = desktop_.foreground_holder();
  }
  if (!desktop_.owns_foreground()) {
    desktop_.activate();
  }
  activate(generation, 0, false, [this, generation, done = std::move(done)](bool ok) {
    if (generation_is_current(generation)) {
      activation_pending_ = false;
    }
    done(ok);
  });
  return generation;
}

void SkillCursorOverlay::restore() {
  ++generation_;
  installed_ = false;
  activation_pending_ = false;
  desktop_.set_shown(false);
  if (system_cursor_hidden_) {
    desktop_.show_system_cursor();
    system_cursor_hidden_ = false;
  }
  desktop_.clear_picture();
  const std::optional<platform::ForegroundHolder> holder = std::exchange(previous_holder_, {});
  if (holder && pet_window_visible_() && desktop_.holder_exists(*holder) &&
      desktop_.owns_foreground()) {
    desktop_.give_foreground(*holder);
  }
}

void SkillCursorOverlay::on_event(SkillCursorDesktopEvent event,
                                  std::optional<platform::ForegroundHolder> holder) {
  switch (event) {
  case SkillCursorDesktopEvent::resigned_active:
    if (installed_) {
      suspend();
    }
    return;
  case SkillCursorDesktopEvent::became_active:
    if (installed_ && !activation_pending_) {
      start_background_activation(generation_, false);
    }
    return;
  case SkillCursorDesktopEvent::other_activated:
    if (installed_ && holder) {
      previous_holder_ = holder;
      suspend();
    }
    return;
  case SkillCursorDesktopEvent::will_terminate:
    restore();
    return;
  }
}

void SkillCursorOverlay::start_background_activation(std::uint64_t generation,
                                                     bool refresh_on_failure) {
  activation_pending_ = true;
  activate(generation, 0, true, [this, generation, refresh_on_failure](bool ok) {
    if (!generation_is_current(generation)) {
      return;
    }
    activation_pending_ = false;
    if (!ok && refresh_on_failure) {
      schedule_refresh(generation);
    }
  });
}

void SkillCursorOverlay::activate(std::uint64_t generation, std::uint32_t attempt,
                                  bool suspend_on_failure, Completion completion) {
  auto give_up = [&] {
    if (suspend_on_failure) {
      suspend();
    } else {
      restore();
    }
    completion(false);
  };
  if (!installed_ || !generation_is_current(generation)) {
    completion(false);
    return;
  }
  if (!pet_window_visible_()) {
    // The cursor stays installed and comes back through the refresh once the window shows.
    suspend();
    schedule_refresh(generation);
    completion(false);
    return;
  }
  if (!desktop_.owns_foreground()) {
    retry_or_give_up(generation, attempt, suspend_on_failure, std::move(completion));
    return;
  }
  if (!system_cursor_hidden_) {
    if (!desktop_.hide_system_cursor()) {
      give_up();
      return;
    }
    system_cursor_hidden_ = true;
  }
  follow_pointer();
  desktop_.set_shown(true);
  if (!painted()) {
    retry_or_give_up(generation, attempt, suspend_on_failure, std::move(completion));
    return;
  }
  if (!installed_ || !generation_is_current(generation) || !system_cursor_hidden_ ||
      !desktop_.shown() || !desktop_.has_picture() || !desktop_.owns_foreground()) {
    give_up();
    return;
  }
  schedule_refresh(generation);
  completion(true);
}

void SkillCursorOverlay::retry_or_give_up(std::uint64_t generation, std::uint32_t attempt,
                                          bool suspend_on_failure, Completion completion) {
  if (attempt + 1 < kActivationAttempts) {
    after(kActivationRetryDelay,
          [this, generation, attempt, suspend_on_failure, completion = std::move(completion)] {
            activate(generation, attempt + 1, suspend_on_failure, completion);
          });
    return;
  }
  if (suspend_on_failure) {
    suspend();
  } else {
    restore();
  }
  completion(false);
}

bool SkillCursorOverlay::painted() {
  const std::optional<platform::SkillCursorPanelImage> image = desktop_.capture_panel();
  if (!image) {
    return false;
  }
  const windows::PointRect frame{image->x, image->y, image->side, image->side};
  const windows::RegionPixelCount count = windows::count_visible_pixels_in_window_region(
      {image->pixels, image->width, image->height}, frame, frame);
  return count.visible > kPaintedPixelFloor;
}

void SkillCursorOverlay::refresh(std::uint64_t generation) {
  if (!panel_ready_ || !installed_ || !generation_is_current(generation)) {
    return;
  }
  if (pet_window_visible_() && desktop_.owns_foreground()) {
    if (system_cursor_hidden_) {
      follow_pointer();
      schedule_refresh(generation);
    } else if (!activation_pending_) {
      start_background_activation(generation, true);
    }
    return;
  }
  suspend();
  schedule_refresh(generation);
}

void SkillCursorOverlay::schedule_refresh(std::uint64_t generation) {
  const std::uint64_t ticket = ++refresh_ticket_;
  after(kRefreshDelay, [this, ticket, generation] {
    if (ticket == refresh_ticket_) {
      refresh(generation);
    }
  });
}

void SkillCursorOverlay::suspend() {
  desktop_.set_shown(false);
  if (system_cursor_hidden_) {
    desktop_.show_system_cursor();
    system_cursor_hidden_ = false;
  }
}

void SkillCursorOverlay::follow_pointer() {
  if (const std::optional<platform::PhysicalPosition> at = pointer_.position()) {
    desktop_.centre_on(*at);
  }
}

void SkillCursorOverlay::after(std::chrono::milliseconds delay, std::function<void()> fn) {
  timers_.schedule(delay, [alive = std::weak_ptr<bool>(alive_), fn = std::move(fn)] {
    if (alive.lock()) {
      fn();
    }
  });
}

} // namespace zorlan::skills
