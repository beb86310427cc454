#include "skills/assistant_tutorial/tutorial_start.h"

#include "app/active_pet_selection.h"
#include "app/app.h"
#include "app/app_state.h"
#include "ask/ask_native_state.h"
#include "core/guarded.h"
#include "core/random_uuid.h"
#include "core/text.h"
#include "platform/window_system.h"
#include "skills/assistant_tutorial/run_machine.h"
#include "skills/assistant_tutorial/tutorial_window.h"

namespace zorlan::skills::assistant_tutorial {
namespace {

constexpr const char* kMainWindow = "main";
constexpr const char* kAskWindow = "ask";

bool blank(std::string_view text) {
  return core::trim_white_space(text).empty();
}

// The page draws every snapshot with the account and the pet's name; a blank account would
// also leave the run's progress record without a name.
bool assistant_ready(app::AppState& state, const Target& target) {
  return state.ask_shortcut_available.load() && !blank(target.pet_name) &&
         !blank(target.account_id);
}

core::Status check_desktop_free(app::App& app) {
  platform::WindowSystem& windows = app.window_system();
  if (windows.has_window(kAskWindow)) {
    auto visible = windows.is_visible(kAskWindow);
    if (visible && *visible) {
      return core::err(kDesktopBusy);
    }
  }
  auto native = ask::ask_native_state(app, app.state());
  if (!native) {
    return core::err(native.error());
  }
  if (!native->pet_ready) {
    return core::err(kDesktopBusy);
  }
  return {};
}

// Each file must exist, be a regular file and lie where the page may load it from; a path the
// page hands over never picks a file outside that.
bool media_available(const app::web::LocalFileScope& scope, const Target& t) {
  for (const std::string* path : {&t.sitting_image, &t.front_image, &t.lower_left_image,
                                  &t.sitting_video, &t.front_video, &t.lower_left_video}) {
    if (path->empty() || path->find('\0') != std::string::npos ||
        app::web::resolve_local_path(scope, std::filesystem::path(*path)).status != 200) {
      return false;
    }
  }
  return true;
}

} // namespace

core::Result<Snapshot> start_tutorial(const StartServices& s, std::string_view caller,
                                      const Target& target) {
  if (caller != kMainWindow) {
    return core::err(kStartsFromMainOnly);
  }
  if (s.machine.active()) {
    return core::err(kAlreadyActive);
  }
  app::AppState& state = s.app.state();
  if (!assistant_ready(state, target)) {
    return core::err(kAssistantUnavailable);
  }
  auto active_pet = app::effective_active_pet_id(state);
  if (!active_pet) {
    return core::err(active_pet.error());
  }
  if (*active_pet != target.pet_id) {
    return core::err(kPetChanged);
  }
  if (auto free = check_desktop_free(s.app); !free) {
    return core::err(free.error());
  }
  if (!media_available(s.media_scope, target)) {
    return core::err(kMediaUnavailable);
  }
  auto monitor = s.app.window_system().current_monitor(kMainWindow);
  if (!monitor) {
    return core::err(monitor.error());
  }
  if (!*monitor) {
    return core::err(kScreenUnavailable);
  }

  Snapshot snapshot;
  snapshot.run_epoch = next_run_epoch();
  snapshot.run_id = core::random_uuid();
  snapshot.step = Step::Preparing;
  snapshot.target = target;
  {
    auto run = s.machine.runtime().run.lock();
    if (!run) {
      return core::err(core::kPoisonedLock);
    }
    **run = Run{std::nullopt, 0, snapshot, **monitor};
  }

  if (auto prepared = s.window.prepare(**monitor); !prepared) {
    s.machine.interrupt();
    return core::err(prepared.error());
  }
  if (auto published = s.machine.publish(snapshot); !published) {
    s.machine.interrupt();
    return core::err(published.error());
  }
  // The page sends "ready" once its media are in; a page that never does loses the run.
  s.machine.schedule(snapshot, kStartWatchdog, Action::Interrupted);
  return snapshot;
}

} // namespace zorlan::skills::assistant_tutorial
