/*
 * Builds, places, shows and destroys the reminder card's window through the window system.
 * Placement gathers the monitors and, when asked to follow the user, the frontmost window and
 * cursor, then lets reminder_window_corner choose the spot. Closing is posted to the main thread,
 * and a counter raised by each creation and show lets a later presentation cancel it. One
 * listener, kept across windows, places the card again after a scale change and clears its
 * overlays when the window is destroyed.
 */
#include "reminders/reminder_card_window.h"

#include "app/app.h"
#include "app/app_state.h"
#include "app/locale_config.h"
#include "app/owner_records.h"
#include "core/log.h"
#include "platform/pointer.h"
#include "reminders/assistant_tutorial_access.h"
#include "reminders/reminder_window_placement.h"
#include "windows/desktop_overlays.h"

#include <cmath>
#include <type_traits>

namespace zorlan::reminders {
namespace {

constexpr std::string_view kArea = "reminders";
constexpr const char* kMainLabel = "main";

// None when the window is missing or its monitor cannot be read.
std::optional<platform::Monitor> monitor_of(platform::WindowSystem& windows,
                                            std::string_view label) {
  // Asked first so that a window that does not exist is simply no monitor rather than a failed
  // query.
  if (!windows.has_window(label)) {
    return std::nullopt;
  }
  auto monitor = windows.current_monitor(label);
  return monitor ? *monitor : std::nullopt;
}

// The run still shows the card (practice reminder) in any step before "completed".
bool tutorial_uses_card(AssistantTutorialAccess& tutorial) {
  auto run = tutorial.running_run();
  // A skipped run has let go of the card too, just like a completed one.
  return run && run->step != "completed" && run->step != "skipped";
}

} // namespace

ReminderCardWindow::~ReminderCardWindow() {
  // The listener holds `this`, so it must not outlive the object.
  if (listener_) {
    app_.window_system().unlisten(*listener_);
  }
}

bool ReminderCardWindow::exists() {
  return app_.window_system().has_window(kReminderWindowLabel);
}

// Does nothing when the window exists, and then does not count as a presentation. Only a missing
// builder or a failed build is an error; everything after the build is best effort.
core::Status ReminderCardWindow::create() {
  auto& windows = app_.window_system();
  if (windows.has_window(kReminderWindowLabel)) {
    return {};
  }
  if (!build_) {
    return core::err("the reminder window cannot be built on this desktop");
  }
  const ReminderWindowRequest request{
      kReminderWindowLabel,
      kReminderPageQuery,
      std::string(app::locale_config::window_title(app::locale_config::native_locale(app_.state()),
                                                   kReminderWindowLabel)),
      {kCardWidth, kMinCardHeight}};
  if (auto built = build_(request); !built) {
    return built;
  }
  // Counted at once, so a close still queued from before cannot destroy the new window.
  ++presentations_;
  // The card's surroundings show what lies below; the desktop may refuse the extras.
  (void)windows.set_background_color(kReminderWindowLabel, platform::Color{0, 0, 0, 0});
  (void)windows.set_always_on_top(kReminderWindowLabel, true);
  (void)windows.set_visible_on_all_workspaces(kReminderWindowLabel, true);
  if (auto placed = place(true); !placed) {
    core::log_error(kArea, "failed to place new window", placed.error());
  }
  // Registered once: it survives the window's destruction and serves the next one, while a second
  // registration would handle each event twice.
  if (!listener_) {
    listener_ = windows.listen([this](const platform::WindowEvent& event) { on_event(event); });
  }
  return {};
}

// Keeps the current height and places the window again.
core::Status ReminderCardWindow::place(bool follow_user) {
  auto& windows = app_.window_system();
  auto inner = windows.inner_size(kReminderWindowLabel);
  if (!inner) {
    return core::err(inner.error());
  }
  auto scale = windows.scale_factor(kReminderWindowLabel);
  if (!scale) {
    return core::err(scale.error());
  }
  // The size is in pixels and place_at takes points: 400 pixels at scale 2 are 200 points.
  return place_at(inner->height / *scale, follow_user);
}

// Reads all inputs and finds the corner before it touches the window, so a failure up to there
// leaves the card as it was.
core::Status ReminderCardWindow::place_at(double height, bool follow_user) {
  auto& windows = app_.window_system();
  ReminderPlacementInput input;
  input.follow_user = follow_user;
  input.main_monitor = monitor_of(windows, kMainLabel);
  auto primary = windows.primary_monitor();
  if (!primary) {
    return core::err(primary.error());
  }
  input.primary_monitor = *primary;
  input.own_monitor = monitor_of(windows, kReminderWindowLabel);
  // A failed listing leaves `monitors` empty and goes on, unlike a failed read of the primary
  // monitor, which ends the placement.
  if (auto all = windows.available_monitors()) {
    input.monitors = std::move(*all);
  }
  // Otherwise both stay unset, and a resize or scale change is not drawn to the user's current
  // monitor.
  if (follow_user) {
    input.frontmost = windows.frontmost_window_bounds();
    input.cursor = s_.pointer.position();
  }
  if (s_.tutorial_monitor) {
    input.tutorial_monitor = s_.tutorial_monitor();
  }
  auto corner = reminder_window_corner(input);
  if (!corner) {
    return core::err(corner.error());
  }
  // Sized before it is moved; when the size is refused, the position is left alone.
  if (auto sized = windows.set_size(kReminderWindowLabel, {kCardWidth, height}); !sized) {
    return sized;
  }
  return windows.set_physical_position(kReminderWindowLabel, *corner);
}

core::Status ReminderCardWindow::show() {
  auto& windows = app_.window_system();
  if (!windows.has_window(kReminderWindowLabel)) {
    return core::err(kReminderPanelNotFound);
  }
  // Raised before the attempt, so even a show that fails overtakes an earlier close.
  ++presentations_;
  return windows.show(kReminderWindowLabel);
}

core::Status ReminderCardWindow::hide() {
  return app_.window_system().hide(kReminderWindowLabel);
}

// Success means only that the close was queued; close_step may still decide to keep the window.
core::Status ReminderCardWindow::close() {
  auto& windows = app_.window_system();
  if (!windows.has_window(kReminderWindowLabel)) {
    return core::err(kReminderPanelNotFound);
  }
  // Takes the counter's value now: asked at 3, a show before the step runs makes it 4, and
  // close_step(3) does nothing.
  windows.main_thread().post([this, asked = presentations_] { close_step(asked); });
  return {};
}

void ReminderCardWindow::close_step(std::uint64_t presented_when_asked) {
  // A refresh that showed the card after the close was asked for has the last word.
  if (presentations_ != presented_when_asked || tutorial_uses_card(s_.tutorial)) {
    return;
  }
  auto& windows = app_.window_system();
  // Checked again because the window may have gone while the step was queued.
  if (!windows.has_window(kReminderWindowLabel)) {
    return;
  }
  if (auto closed = windows.destroy(kReminderWindowLabel); !closed) {
    core::log_error(kArea, "failed to close delivery window", closed.error());
  }
}

core::Status ReminderCardWindow::resize(double height) {
  // NaN needs the isfinite test, since both range comparisons are false for it.
  if (!std::isfinite(height) || height < kMinCardHeight || height > kMaxCardHeight) {
    return core::err(kInvalidCardHeight);
  }
  // Rounded up so that a fractional height does not cut off the card's last row: 210.2 becomes
  // 211.
  return place_at(std::ceil(height), false);
}

void ReminderCardWindow::on_event(const platform::WindowEvent& event) {
  // The listener hears of other windows too.
  if (event.label != kReminderWindowLabel) {
    return;
  }
  std::visit(
      [this](const auto& what) {
        using T = std::decay_t<decltype(what)>;
        // The new scale changes the window's height in points, so place() works it out afresh.
        // Destruction clears the reminder's overlays however it came about, not only through
        // close_step. Other events are ignored.
        if constexpr (std::is_same_v<T, platform::WindowScaleFactorChanged>) {
          if (auto placed = place(false); !placed) {
            core::log_error(kArea, "failed to reposition after DPI change", placed.error());
          }
        } else if constexpr (std::is_same_v<T, platform::WindowDestroyed>) {
          (void)windows::report_desktop_overlay(app_, app_.state(), s_.pet_hooks,
                                                app::desktop_overlays::OverlayKind::ClearReminder,
                                                true);
        }
      },
      event.what);
}

} // namespace zorlan::reminders
