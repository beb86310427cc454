#pragma once

// The cursor panel's state: installing a picture in place of the system cursor, the
// activation that shows it once this application holds the foreground, the follow loop, and
// suspending and restoring. Main thread only: every member, timer and desktop event runs there,
// so it needs no lock; the native generation and the refresh ticket make late callbacks
// harmless.

#include "core/timers.h"
#include "platform/skill_cursor_desktop.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

namespace zorlan::platform {
class Pointer;
}

namespace zorlan::skills {

inline constexpr std::chrono::milliseconds kActivationRetryDelay{10};
// Attempts of one activation, the first included: about half a second at 10 ms a step.
inline constexpr std::uint32_t kActivationAttempts = 49;
inline constexpr std::chrono::milliseconds kRefreshDelay{16};
// More visible pixels than this in the panel's image count as painted.
inline constexpr std::uint64_t kPaintedPixelFloor = 15;

class SkillCursorOverlay {
public:
  // `timers` must run their callbacks on the main thread; `pet_window_visible` is asked there.
  SkillCursorOverlay(platform::SkillCursorDesktop& desktop, platform::Pointer& pointer,
                     core::Timers& timers, std::function<bool()> pet_window_visible);
  SkillCursorOverlay(const SkillCursorOverlay&) = delete;
  SkillCursorOverlay& operator=(const SkillCursorOverlay&) = delete;

  // Creates the panel once and keeps it out of sight unless a cursor is installed.
  bool prepare_panel();
  // Installs the picture at `scale` and starts its activation; `done` gets the activation's
  // answer once. Returns the generation this install holds, or none when it was refused at
  // once (no bytes, bad scale, no panel, a picture that is not a decodable square).
  std::optional<std::uint64_t> install(std::span<const std::uint8_t> png, double scale,
                                       std::function<void(bool)> done);
  // Back to the system cursor; the remembered application regains the foreground when this
  // application still holds it and the pet window is visible.
  void restore();
  bool generation_is_current(std::uint64_t generation) const { return generation == generation_; }

  bool installed() const { return installed_; }
  bool system_cursor_hidden() const { return system_cursor_hidden_; }
  double side() const { return side_; }

private:
  using Completion = std::function<void(bool)>;
  void on_event(platform::SkillCursorDesktopEvent event,
                std::optional<platform::ForegroundHolder> holder);
  void activate(std::uint64_t generation, std::uint32_t attempt, bool suspend_on_failure,
                Completion completion);
  void retry_or_give_up(std::uint64_t generation, std::uint32_t attempt, bool suspend_on_failure,
                        Completion completion);
  bool painted();
  void refresh(std::uint64_t generation);
  void schedule_refresh(std::uint64_t generation);
  void start_background_activation(std::uint64_t generation, bool refresh_on_failure);
  void suspend();
  void follow_pointer();
  // Runs `fn` on this object later unless it is gone by then.
  void after(std::chrono::milliseconds delay, std::function<void()> fn);

  platform::SkillCursorDesktop& desktop_;
  platform::Pointer& pointer_;
  core::Timers& timers_;
  std::function<bool()> pet_window_visible_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  bool panel_ready_ = false;
  double side_ = 64;
  std::uint64_t generation_ = 0;
  bool installed_ = false;
  bool activation_pending_ = false;
  bool system_cursor_hidden_ = false;
  std::optional<platform::ForegroundHolder> previous_holder_;
  std::uint64_t refresh_ticket_ = 0;
};

} // namespace zorlan::skills
