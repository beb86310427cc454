#include "skills/skill_tutorial/geometry_close.h"

#include "app/app.h"
#include "app/app_state.h"
#include "core/main_thread.h"
#include "core/timers.h"
#include "platform/window_system.h"
#include "skills/skill_tutorial/tutorial_geometry.h"

#include <algorithm>
#include <chrono>
#include <optional>

namespace zorlan::skills {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kFirstRetryWait{100};
constexpr milliseconds kLongestRetryWait{5000};
constexpr std::chrono::seconds kRetryPeriod{65};
constexpr milliseconds kAcknowledgementDeadline{17000};
constexpr milliseconds kOverallDeadline{125000};

// Whether the open geometry belongs to `correlation_id` (and, with `unacknowledged_only`, has
// not been acknowledged). None when the lock is poisoned.
std::optional<bool> geometry_owned_by(app::AppState& state, std::string_view correlation_id,
                                      bool unacknowledged_only = false) {
  auto geometry = state.active_skill_tutorial_geometry.lock();
  if (!geometry) {
    return std::nullopt;
  }
  return **geometry && (**geometry)->correlation_id == correlation_id &&
         !(unacknowledged_only && (**geometry)->acknowledged);
}

struct CloseTask {
  TutorialGeometryServices services;
  std::string correlation_id;
  core::MonotonicTime deadline;
  milliseconds wait;
};

void attempt_close(CloseTask task);

// Each attempt leaves the timer's thread for the blocking pool: it waits for the main thread.
void schedule_attempt(CloseTask task, milliseconds delay) {
  const app::App& app = task.services.app;
  app.timers().schedule(delay, [task = std::move(task)] {
    task.services.app.blocking_pool().post([task] { attempt_close(task); });
  });
}

void attempt_close(CloseTask task) {
  const TutorialGeometryServices& s = task.services;
  const std::optional<bool> owned = geometry_owned_by(s.state(), task.correlation_id);
  if (!owned || !*owned) {
    clear_pet_skill_tutorial_geometry_close_pending(s.state(), task.correlation_id);
    return;
  }
  const core::Result<bool> closed = s.app.window_system().main_thread().call([&s, &task] {
    return update_pet_skill_tutorial_open(s.app, s.state(), s.hooks, false, task.correlation_id,
                                          false);
  });
  if (closed) {
    clear_pet_skill_tutorial_geometry_close_pending(s.state(), task.correlation_id);
    return;
  }
  // A failed attempt (a drag, a video hand-off) is retried quietly.
  if (s.app.clock().monotonic() >= task.deadline) {
    if (auto pending = s.state().pending_skill_tutorial_geometry_close.lock();
        pending && **pending && (**pending)->correlation_id == task.correlation_id) {
      (**pending)->task_running = false;
    }
    return;
  }
  const milliseconds wait = task.wait;
  task.wait = std::min(wait * 2, kLongestRetryWait);
  schedule_attempt(std::move(task), wait);
}

void schedule_deadline(const TutorialGeometryServices& s, const std::string& correlation_id,
                       milliseconds after, bool unacknowledged_only) {
  s.app.timers().schedule(after, [s, correlation_id, unacknowledged_only] {
    const std::optional<bool> owned =
        geometry_owned_by(s.state(), correlation_id, unacknowledged_only);
    if (owned && *owned) {
      (void)schedule_pet_skill_tutorial_geometry_close(s, correlation_id);
    }
  });
}

} // namespace

app::AppState& TutorialGeometryServices::state() const {
  return app.state();
}

core::Result<bool> schedule_pet_skill_tutorial_geometry_close(const TutorialGeometryServices& s,
                                                              const std::string& correlation_id) {
  const std::optional<bool> owned = geometry_owned_by(s.state(), correlation_id);
  if (!owned) {
    return core::err(core::kPoisonedLock);
  }
  if (!*owned) {
    return false;
  }
  {
    auto pending = s.state().pending_skill_tutorial_geometry_close.lock();
    if (!pending) {
      return core::err(core::kPoisonedLock);
    }
    if (**pending && (**pending)->correlation_id == correlation_id && (**pending)->task_running) {
      return true;
    }
    **pending = app::PendingPetSkillTutorialGeometryClose{correlation_id, true};
  }
  schedule_attempt(CloseTask{s, correlation_id, s.app.clock().monotonic() + kRetryPeriod,
                             kFirstRetryWait},
                   milliseconds(0));
  return true;
}

void schedule_pet_skill_tutorial_geometry_timeouts(const TutorialGeometryServices& s,
                                                   const std::string& correlation_id) {
  schedule_deadline(s, correlation_id, kAcknowledgementDeadline, true);
  schedule_deadline(s, correlation_id, kOverallDeadline, false);
}

void clear_pet_skill_tutorial_geometry_close_pending(app::AppState& state,
                                                     std::string_view correlation_id) {
  if (auto pending = state.pending_skill_tutorial_geometry_close.lock();
      pending && **pending && (**pending)->correlation_id == correlation_id) {
    **pending = std::nullopt;
  }
}

void retry_pending_pet_skill_tutorial_geometry_close(const TutorialGeometryServices& s) {
  std::optional<std::string> stopped;
  if (auto pending = s.state().pending_skill_tutorial_geometry_close.lock();
      pending && **pending && !(**pending)->task_running) {
    stopped = (**pending)->correlation_id;
  }
  if (stopped) {
    (void)schedule_pet_skill_tutorial_geometry_close(s, *stopped);
  }
}

} // namespace zorlan::skills
