/*
 * Brings the pet window to the monitor a tutorial was requested from, opens the tutorial geometry
 * and sends the pet an event describing the hand-off. `present` validates the request, claims an
 * epoch on the main thread and queues a turn on a one-thread pool; `present_in_turn` then works
 * through main-thread steps that first check the presentation is still current. A claim does not
 * wait for the running turn, so the sequence can advance while an older turn is at work. Once the
 * timed-away Skill has been pre-empted, every failure goes through `roll_back`, and only a sent
 * event commits the pre-emption.
 */
#include "skills/skill_tutorial/presentation.h"

#include "app/app.h"
#include "app/app_state.h"
#include "core/log.h"
#include "core/text.h"
#include "skills/pet_window/skill_away.h"
#include "skills/pet_window/skill_menu.h"
#include "skills/pet_window/tutorial_gates.h"
#include "skills/skill_tutorial/main_thread_step.h"
#include "skills/skill_tutorial/tutorial_geometry.h"
#include "windows/main_window_presentation.h"
#include "windows/pet_placement.h"
#include "windows/pet_resize.h"
#include "windows/pet_visibility.h"
#include "windows/work_areas.h"

#include <chrono>
#include <cmath>
#include <future>
#include <memory>
#include <utility>

namespace zorlan::skills {
namespace {

using std::chrono::milliseconds;

constexpr const char* kPet = "pet";
constexpr const char* kMain = "main";
constexpr milliseconds kMoveRetryInterval{16};
constexpr std::chrono::seconds kMoveRetryWindow{1};

// What the steps of one presentation share.
struct Presentation {
  // A reference to the presenter's own services, so a Presentation must not outlive its presenter.
  const TutorialGeometryServices& s;
  // The pet, account, main-window presentation and epoch seen at the start of the turn. Each step
  // compares its own copy with the live state.
  SkillTutorialPresentationContext context;

  // One step on the main thread: currency first, then the reveal gate unless `gate` is false,
  // then `action`.
  template <class T, class Action> core::Result<T> step(bool gate, Action action) const {
    // The closure takes pointers and copies instead of `this`: when the application quits, the
    // wait can end while the closure is still queued, and the Presentation on the waiting stack
    // may be gone by the time it runs.
    return run_on_main_thread<T>(
        s.app, s.state(),
        [app = &s.app, state = &s.state(), context = context, gate,
         action = std::move(action)]() mutable -> core::Result<T> {
          // Checks and action share one main-thread callback, so no other main-thread work can run
          // between them and make the answer stale.
          if (auto current = require_current_skill_tutorial_presentation(*app, *state, context);
              !current) {
            return core::err(current.error());
          }
          if (gate) {
            if (auto clear = require_clear_skill_tutorial_reveal_gate(*state); !clear) {
              return core::err(clear.error());
            }
          }
          return action();
        });
  }
  core::Status check() const {
    // An empty action, so only the currency check and the reveal gate count.
    auto checked = step<bool>(true, [] { return core::Result<bool>(true); });
    return checked ? core::Status() : core::err(checked.error());
  }
};

core::Result<std::optional<std::string>> read_account_uid(app::AppState& state) {
  auto cache = state.user_pet_cache.lock();
  if (!cache) {
    return core::err(core::kPoisonedLock);
  }
  // No cached user is a valid answer, not an error; it goes into the context and the hand-off
  // record as an empty account.
  return **cache ? std::optional((**cache)->account_uid) : std::nullopt;
}

// Step 10: the button's point on the desktop, from the main window's content frame.
core::Result<DesktopPoint> anchor_desktop_point(platform::WindowSystem& windows,
                                                const SkillTutorialAnchor& anchor) {
  auto visible = windows.is_visible(kMain);
  if (!visible) {
    return core::err(visible.error());
  }
  if (!*visible) {
    return core::err(kMainNotVisibleForTutorial);
  }
  // The scale factor is read on both sides of the position and size. If the window crosses to
  // another display in between, say from 1.0 to 1.5, the values would belong to different scales
  // and give a wrong point.
  auto before = windows.scale_factor(kMain);
  if (!before) {
    return core::err(before.error());
  }
  auto position = windows.inner_position(kMain);
  if (!position) {
    return core::err(position.error());
  }
  auto size = windows.inner_size(kMain);
  if (!size) {
    return core::err(size.error());
  }
  auto point = skill_tutorial_anchor_position(anchor, position->x, position->y, size->width,
                                              size->height, *before);
  if (!point) {
    return core::err(point.error());
  }
  auto after = windows.scale_factor(kMain);
  if (!after) {
    return core::err(after.error());
  }
  // Written as a negated equality so that a NaN factor is rejected as well.
  if (!(*after == *before)) {
    return core::err(kMainScaleChanged);
  }
  return *point;
}

// The monitor the pet should go to. `anchor` is the button's physical point, set only when the
// request carried an anchor.
struct Target {
  platform::Monitor monitor;
  std::optional<platform::PhysicalPosition> anchor;
};

// Step 19: the main window's monitor (else the primary one), or the monitor under the button.
core::Result<Target> choose_target(platform::WindowSystem& windows,
                                   const std::optional<DesktopPoint>& anchor) {
  if (!anchor) {
    // Both lookups are made before choosing, so an error from either one ends the search. An empty
    // current monitor is no error and falls back to the primary one.
    auto current = windows.current_monitor(kMain);
    if (!current) {
      return core::err(current.error());
    }
    auto primary = windows.primary_monitor();
    if (!primary) {
      return core::err(primary.error());
    }
    if (*current) {
      return Target{**current, std::nullopt};
    }
    if (*primary) {
      return Target{**primary, std::nullopt};
    }
    return core::err(kMainMonitorNotFound);
  }
  auto monitors = windows.available_monitors();
  if (!monitors) {
    return core::err(monitors.error());
  }
  auto found = monitor_containing_anchor(*monitors, *anchor);
  if (!found) {
    return core::err(kButtonMonitorNotFound);
  }
  return Target{found->monitor, found->point};
}

SkillTutorialMonitor described(const platform::Monitor& monitor) {
  // Reports the work area, not the full bounds that the anchor search uses.
  const platform::PhysicalRect& a = monitor.work_area;
  return {a.x, a.y, a.width, a.height, monitor.scale_factor};
}

// Steps 24 and 25, read from this task.
core::Result<SkillTutorialEvent> describe_handoff(const TutorialGeometryServices& s,
                                                  const platform::Monitor& target) {
  SkillTutorialEvent event;
  event.target_monitor = described(target);
  // A failed lookup, or a pet on no monitor, only makes this false, whereas a failed query on the
  // main window below ends the presentation.
  auto holding = windows::monitor_for_visible_pet_stage(s.app, s.state(), kPet);
  event.same_monitor = holding && *holding && (*holding)->work_area == target.work_area;
  platform::WindowSystem& windows = s.app.window_system();
  auto position = windows.outer_position(kMain);
  if (!position) {
    return core::err(position.error());
  }
  auto size = windows.outer_size(kMain);
  if (!size) {
    return core::err(size.error());
  }
  auto focused = windows.is_focused(kMain);
  if (!focused) {
    return core::err(focused.error());
  }
  event.main_window = {*focused, position->x, position->y, size->width, size->height};
  return event;
}

} // namespace

// Each monitor is tried with its own scale, so the same desktop point maps to different pixels:
// (1000, 400) becomes (1500, 600) at factor 1.5 but stays as it is at 1.0. More than one monitor
// could match; the first in the list wins.
std::optional<AnchorMonitor> monitor_containing_anchor(const std::vector<platform::Monitor>& monitors,
                                                       DesktopPoint point) {
  constexpr double kI32Min = -2147483648.0;
  constexpr double kI32Max = 2147483647.0;
  for (const platform::Monitor& monitor : monitors) {
    const double f = monitor.scale_factor;
    // Skips zero, negative, infinite and NaN factors; the negated comparison is what catches NaN.
    if (!std::isfinite(f) || !(f > 0)) {
      continue;
    }
    const double x = point.x * f;
    const double y = point.y * f;
    if (!std::isfinite(x) || !std::isfinite(y)) {
      continue;
    }
    const platform::PhysicalRect& r = monitor.bounds;
    const double left = r.x;
    const double top = r.y;
    // The sums are done in double, so a large origin plus a width cannot overflow. With left 0 and
    // width 1920, x = 1920 is already outside and belongs to a neighbour.
    const bool inside = x >= left && x < left + r.width && y >= top && y < top + r.height;
    // Converting a double outside the 32-bit range to an integer is undefined, so this test has to
    // come before the casts.
    const bool representable = x >= kI32Min && x <= kI32Max && y >= kI32Min && y <= kI32Max;
    if (inside && representable) {
      return AnchorMonitor{monitor,
                           {static_cast<std::int32_t>(std::round(x)),
                            static_cast<std::int32_t>(std::round(y))}};
    }
  }
  return std::nullopt;
}

// Validates everything before claiming an epoch, so a malformed request does not advance the
// sequence and cannot displace a presentation that is already running.
core::Result<SkillTutorialEvent>
SkillTutorialPresenter::present(const PresentSkillTutorialRequest& request) {
  const app::App& app = s_.app;
  app::AppState& state = s_.state();
  if (request.window != kMain) {
    return core::err(kPresentOnlyFromMain);
  }
  if (auto valid = validate_skill_tutorial_id(request.skill_id); !valid) {
    return core::err(valid.error());
  }
  if (auto valid = validate_skill_tutorial_correlation_id(request.correlation_id); !valid) {
    return core::err(valid.error());
  }
  if (auto valid = core::validate_cache_component(request.pet_id, "pet id"); !valid) {
    return core::err(valid.error());
  }
  // `fetch_add` returns the old value, hence the + 1: a stored 4 becomes 5 and this request owns
  // epoch 5. The epoch equals the sequence until something advances it again.
  auto epoch = run_on_main_thread<std::uint64_t>(app, state, [claimed = &state] {
    return core::Result<std::uint64_t>(
        claimed->skill_tutorial_presentation_sequence.fetch_add(1) + 1);
  });
  if (!epoch) {
    return core::err(epoch.error());
  }
  // Presentations take turns on a thread of their own, in the order they claimed their epoch: a
  // turn holds no lock, so nothing the main-thread steps need can be waiting on one.
  auto turn = std::make_shared<std::promise<core::Result<SkillTutorialEvent>>>();
  auto answer = turn->get_future();
  turns_.post([this, turn, request, claimed = *epoch] {
    turn->set_value(present_in_turn(request, claimed));
  });
  // Blocks the caller through the turns queued ahead as well as its own.
  return answer.get();
}

core::Result<SkillTutorialEvent>
SkillTutorialPresenter::present_in_turn(const PresentSkillTutorialRequest& request,
                                        std::uint64_t epoch) {
  const app::App& app = s_.app;
  app::AppState& state = s_.state();
  platform::WindowSystem& windows = app.window_system();
  // Checked at the start of the turn and not in `present`, because earlier turns may have run
  // while this request was queued.
  if (auto active = require_active_skill_tutorial_pet(state, request.pet_id); !active) {
    return core::err(active.error());
  }
  const std::uint64_t presentation_id = windows::main_window_presentation_id();
  // A button position only means something for the showing of the main window in which it was
  // measured.
  if (request.anchor && request.anchor->main_presentation_id != presentation_id) {
    return core::err(kStaleMainPresentation);
  }
  auto account_uid = read_account_uid(state);
  if (!account_uid) {
    return core::err(account_uid.error());
  }
  std::optional<DesktopPoint> anchor_point;
  if (request.anchor) {
    auto point = anchor_desktop_point(windows, request.anchor->point);
    if (!point) {
      return core::err(point.error());
    }
    anchor_point = *point;
  }
  const Presentation p{s_, {request.pet_id, *account_uid, presentation_id, epoch}};

  const TutorialGeometryServices& s = s_;
  // The one step that skips the reveal gate; the currency check still applies. Open geometry is
  // closed first, and if that fails the timed-away Skill is left untouched.
  auto preempted = p.step<std::optional<std::string>>(false, [&s] {
    auto closed = update_pet_skill_tutorial_open(s.app, s.state(), s.hooks, false, std::nullopt,
                                                 false);
    if (!closed) {
      return core::Result<std::optional<std::string>>(core::err(closed.error()));
    }
    return cancel_pet_skill_away_for_tutorial(s.app, s.state(), s.hooks);
  });
  if (!preempted) {
    return core::err(preempted.error());
  }
  // Empty when no timed-away Skill was cancelled. The same value later feeds the rollback, the
  // event and the commit.
  const std::optional<std::string> taken = *preempted;
  // From here a failure gives the timed-away Skill its pet window back.
  auto roll_back = [&](std::string error, bool close_geometry) -> core::Result<SkillTutorialEvent> {
    (void)run_on_main_thread<bool>(app, state, [&s, taken] {
      // Posted without the currency check, so the Skill is restored even when the failure is that
      // this presentation is no longer current.
      rollback_pet_skill_away_tutorial_preemption(s.app, s.state(), s.hooks, taken);
      return core::Result<bool>(true);
    });
    if (close_geometry) {
      (void)schedule_pet_skill_tutorial_geometry_close(s, request.correlation_id);
    }
    return core::err(std::move(error));
  };

  if (auto checked = p.check(); !checked) {
    return roll_back(checked.error(), false);
  }
  // Needs both an anchor and a cancelled timed-away Skill. It lets a hidden pet pass the
  // visibility test below and allows the move to be retried.
  const bool reveal_from_away = request.anchor.has_value() && taken.has_value();
  // The result of showing the window is dropped; the queries that follow decide whether the pet is
  // usable.
  auto shown = p.step<bool>(true, [&s] {
    (void)windows::show_pet_window(s.app, s.state(), s.hooks);
    return core::Result<bool>(true);
  });
  if (!shown) {
    return roll_back(shown.error(), false);
  }
  if (!windows.has_window(kPet)) {
    return roll_back(kPetWindowNotFound, false);
  }
  auto pet_visible = windows.is_visible(kPet);
  if (!pet_visible) {
    return roll_back(pet_visible.error(), false);
  }
  if (!*pet_visible && !reveal_from_away) {
    return roll_back(kPetNotVisibleForTutorial, false);
  }
  if (!windows.has_window(kMain)) {
    return roll_back(windows::kMainWindowNotFound, false);
  }
  auto target = choose_target(windows, anchor_point);
  if (!target) {
    return roll_back(target.error(), false);
  }

  const core::MonotonicTime deadline = app.clock().monotonic() + kMoveRetryWindow;
  const app::MonitorWorkArea area = windows::work_area_of(target->monitor);
  const std::optional<platform::PhysicalPosition> anchor_px = target->anchor;
  core::Result<bool> moved = false;
  // Only the geometry-cover error is retried, only when revealing from away, and only until the
  // deadline. Any other outcome leaves the loop after one attempt, while 16 ms pauses allow
  // roughly 60 within the second.
  while (true) {
    // Shared: a step dropped at quit may still run after this waits no longer.
    auto position = std::make_shared<std::optional<windows::StoredPetPosition>>();
    moved = p.step<bool>(true, [&s, area, anchor_px, reveal_from_away, position] {
      return move_pet_to_skill_tutorial_monitor(s.app, s.state(), s.hooks, area, anchor_px,
                                                reveal_from_away, *position);
    });
    // The pet's new place was stored on the main thread; its write is awaited here, and a
    // failed one fails the move.
    if (moved && *position) {
      if (auto written = windows::finish_pet_position_write(state, **position); !written) {
        moved = core::err(written.error());
      }
    }
    if (moved || moved.error() != windows::kGeometryCoverUnavailable || !reveal_from_away ||
        app.clock().monotonic() >= deadline) {
      break;
    }
    if (auto waited = wait_on_timers(app, state, kMoveRetryInterval); !waited) {
      return roll_back(waited.error(), false);
    }
    // Called directly on this thread between attempts, so an outdated presentation stops retrying.
    if (auto current = require_current_skill_tutorial_presentation(app, state, p.context);
        !current) {
      return roll_back(current.error(), false);
    }
  }
  // Must precede the look at `moved`: the move step may have failed because the presentation is
  // outdated, and without an anchor that would pass for a tolerable move failure.
  if (auto checked = p.check(); !checked) {
    return roll_back(checked.error(), false);
  }
  if (!moved) {
    // An anchored request needs the pet at the button, so a failed move ends it. Without an anchor
    // the pet stays where it is and the tutorial goes on.
    if (request.anchor) {
      return roll_back(moved.error(), false);
    }
    core::log_error("skills:tutorial", "Pet monitor handoff failed; continuing with visible Pet",
                    moved.error());
  }
  // Read after the move, so `same_monitor` reflects where the pet ended up.
  auto event = describe_handoff(s, target->monitor);
  if (!event) {
    return roll_back(event.error(), false);
  }
  event->correlation_id = request.correlation_id;
  event->pet_id = request.pet_id;
  event->skill_id = request.skill_id;
  event->cancelled_timed_away_request_id = taken;
  event->show_hint = request.show_hint.value_or(true);

  if (event->show_hint) {
    const app::SkillTutorialHandoff handoff{request.pet_id, *account_uid, presentation_id, epoch,
                                            false};
    auto opened = p.step<bool>(true, [&s, id = request.correlation_id, handoff,
                                      reveal_from_away] {
      // Opening the geometry and storing its hand-off happen in one main-thread step, so the
      // finish, which also runs there, cannot fall between the two.
      auto open = update_pet_skill_tutorial_open(s.app, s.state(), s.hooks, true, id,
                                                 reveal_from_away);
      if (!open) {
        return open;
      }
      if (auto stored = store_skill_tutorial_handoff(s.state(), id, handoff);
          !stored) {
        return core::Result<bool>(core::err(stored.error()));
      }
      return open;
    });
    // The geometry may be open even though the step failed, for instance when storing the hand-off
    // did, so a close is requested. If this presentation owns none, that request just answers
    // false.
    if (!opened) {
      return roll_back(opened.error(), true);
    }
  }
  const std::string payload = skill_tutorial_event_json(*event);
  auto emitted = p.step<bool>(true, [&s, payload] {
    if (auto sent = s.app.events().emit_to(kPet, kSkillTutorialEvent, payload); !sent) {
      return core::Result<bool>(core::err(sent.error()));
    }
    return core::Result<bool>(true);
  });
  if (!emitted) {
    return roll_back(emitted.error(), true);
  }
  // Nothing after this point can fail into `roll_back`. Committing before the event was sent would
  // leave a failed presentation unable to give the Skill back.
  commit_pet_skill_away_tutorial_preemption(state, taken);
  // Without a hint no geometry was opened, so there is nothing for the deadlines to close.
  if (event->show_hint) {
    schedule_pet_skill_tutorial_geometry_timeouts(s, request.correlation_id);
  }
  return *event;
}

} // namespace zorlan::skills
