#pragma once

// The tutorial's full-screen window: built hidden by the first start and kept for the process,
// laid over the run's whole screen (not its work area) with the blur behind it at every start.
// Its close request is refused and becomes Escape; a page load after "preparing" ends the run.

#include "core/result.h"
#include "platform/geometry.h"
#include "platform/window_system.h"

#include <functional>
#include <string>

namespace zorlan::app {
class App;
}

namespace zorlan::skills::assistant_tutorial {

class BlurSurface;
class RunMachine;

inline constexpr const char* kTutorialPageQuery = "assistant-tutorial";

// What the desktop builds: a frameless, shadowless, fixed-size, translucent window that stays
// on top, takes the keyboard when focused, has no task-bar entry and is hidden when built.
struct TutorialWindowSpec {
  std::string label;
  std::string page_query;
  std::string title;
};
using TutorialWindowBuilder = std::function<core::Status(const TutorialWindowSpec&)>;

// On the main thread. Must outlive the window system's events: its hooks stay installed.
class TutorialWindow {
public:
  TutorialWindow(app::App& app, RunMachine& machine, BlurSurface& blur)
      : app_(app), machine_(machine), blur_(blur) {}

  // The desktop's way to build the window; until it is given, a start fails.
  void set_builder(TutorialWindowBuilder build) { build_ = std::move(build); }

  // Builds the window if it does not exist yet, then covers `monitor` and asks for the blur.
  core::Status prepare(const platform::Monitor& monitor);

private:
  core::Status build();
  void on_event(const platform::WindowEvent& event);

  app::App& app_;
  RunMachine& machine_;
  BlurSurface& blur_;
  TutorialWindowBuilder build_;
  bool listening_ = false;
};

} // namespace zorlan::skills::assistant_tutorial
