/*
 * Builds the tutorial window when it is missing, fits it to a monitor at each start and turns its
 * events into calls on the run machine. prepare() is the way in: it calls build() if needed, then
 * sizes, moves and blurs. A missing blur is only logged, while a failure of the other steps goes
 * back to the caller. The listener that build() installs feeds on_event().
 */
#include "skills/assistant_tutorial/tutorial_window.h"

#include "app/app.h"
#include "app/locale_config.h"
#include "core/log.h"
#include "skills/assistant_tutorial/run_machine.h"
#include "skills/assistant_tutorial/tutorial_blur.h"

#include <variant>

namespace zorlan::skills::assistant_tutorial {
namespace {

constexpr platform::Color kClear{0, 0, 0, 0};

} // namespace

core::Status TutorialWindow::build() {
  if (!build_) {
    return core::err("the tutorial window cannot be built on this desktop");
  }
  platform::WindowSystem& windows = app_.window_system();
  // The page-load hook is in place before the page starts loading.
  if (!listening_) {
    // Installed once even if the build below fails and a later start tries again; a second
    // listener would handle each event twice. It captures `this`.
    windows.listen([this](const platform::WindowEvent& event) { on_event(event); });
    listening_ = true;
  }
  const std::string locale = app::locale_config::native_locale(app_.state());
  const TutorialWindowSpec spec{
      kTutorialWindow, kTutorialPageQuery,
      std::string(app::locale_config::window_title(locale, kTutorialWindow))};
  if (auto built = build_(spec); !built) {
    return built;
  }
  if (auto clear = windows.set_background_color(kTutorialWindow, kClear); !clear) {
    return clear;
  }
  // The user never closes it: a close request becomes Escape.
  return windows.set_close_refused(kTutorialWindow, true);
}

core::Status TutorialWindow::prepare(const platform::Monitor& monitor) {
  platform::WindowSystem& windows = app_.window_system();
  if (!windows.has_window(kTutorialWindow)) {
    if (auto built = build(); !built) {
      return built;
    }
  }
  const platform::PhysicalRect& screen = monitor.bounds;
  if (auto sized = windows.set_physical_size(kTutorialWindow, {screen.width, screen.height});
      !sized) {
    return sized;
  }
  // The origin matters on a second screen: with bounds at x 1920, the window must move there and
  // not to 0.
  if (auto moved = windows.set_physical_position(kTutorialWindow, {screen.x, screen.y}); !moved) {
    return moved;
  }
  if (set_tutorial_blur_radius(blur_, kTutorialWindow, kTutorialBlurRadius) == 0) {
    core::log_raw(kBlurUnconfirmed);
  }
  return {};
}

void TutorialWindow::on_event(const platform::WindowEvent& event) {
  if (event.label != kTutorialWindow) {
    return;
  }
  if (std::holds_alternative<platform::WindowPageLoadStarted>(event.what)) {
    // A load while the page is still preparing is its first; any later one loses the run.
    const auto current = machine_.snapshot();
    if (current && current->step != Step::Preparing) {
      machine_.interrupt();
    }
  } else if (std::holds_alternative<platform::WindowCloseRequested>(event.what)) {
    // Without a run, a close request does nothing. Otherwise Escape is sent for the run and step
    // just read.
    if (const auto current = machine_.snapshot()) {
      (void)machine_.advance_impl(current->run_id, current->step, Action::Escape);
    }
  }
}

} // namespace zorlan::skills::assistant_tutorial
