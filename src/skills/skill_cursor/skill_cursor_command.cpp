#include "skills/skill_cursor/skill_cursor_command.h"

#include "app/app.h"
#include "app/app_state.h"
#include "app/commands/dispatcher.h"
#include "core/guarded.h"
#include "skills/skill_cursor/skill_cursor_overlay.h"
#include "skills/skill_cursor/skill_cursor_pictures.h"
#include "skills/skill_tutorial/main_thread_step.h"
#include "windows/pet_visibility.h"
#include "windows/pet_window_layout.h"

#include <atomic>
#include <future>
#include <memory>

namespace zorlan::skills {
namespace {

enum class InstallOutcome : std::uint8_t { installed, failed, timed_out };

// The install's answer, settled once by whichever comes first: the activation or the timer.
struct PendingInstall {
  std::atomic<bool> settled{false};
  std::promise<core::Result<InstallOutcome>> promise;
  std::uint64_t noted_generation = 0; // main thread only

  void settle(InstallOutcome outcome) {
    if (!settled.exchange(true)) {
      promise.set_value(outcome);
    }
  }
};

core::Result<bool> generation_is_current(app::AppState& state, std::uint64_t generation) {
  auto stored = state.skill_cursor_sequence.lock();
  if (!stored) {
    return core::err(core::kPoisonedLock);
  }
  return **stored == generation;
}

core::Result<double> cursor_scale(app::AppState& state) {
  auto settings = state.settings.lock();
  if (!settings) {
    return core::err(core::kPoisonedLock);
  }
  return windows::normalize_pet_scale((*settings)->pet_scale);
}

core::Status restore(const SkillCursorServices& s) {
  auto done = run_on_main_thread<bool>(s.app, s.app.state(), [&overlay = s.overlay] {
    overlay.restore();
    return core::Result<bool>(true);
  });
  return done ? core::Status() : core::Status(core::err(done.error()));
}

core::Result<bool> install(const SkillCursorServices& s, std::span<const std::uint8_t> png,
                           double scale) {
  auto pending = std::make_shared<PendingInstall>();
  std::future<core::Result<InstallOutcome>> answer = pending->promise.get_future();
  s.app.window_system().main_thread().post([pending, &overlay = s.overlay, png, scale] {
    const std::optional<std::uint64_t> generation = overlay.install(png, scale, [pending](bool ok) {
      pending->settle(ok ? InstallOutcome::installed : InstallOutcome::failed);
    });
    pending->noted_generation = generation.value_or(0);
  });
  const core::TimerId timer = s.app.timers().schedule(
      kSkillCursorInstallWait, [pending] { pending->settle(InstallOutcome::timed_out); });
  auto outcome = await_step(s.app.state(), answer);
  s.app.timers().cancel(timer);
  if (!outcome) {
    return core::err(outcome.error());
  }
  if (*outcome != InstallOutcome::timed_out) {
    return *outcome == InstallOutcome::installed;
  }
  // Queued behind the install, so its generation is known by then; a newer request keeps its
  // cursor.
  auto restored = run_on_main_thread<bool>(s.app, s.app.state(), [pending, &overlay = s.overlay] {
    if (pending->noted_generation != 0 &&
        overlay.generation_is_current(pending->noted_generation)) {
      overlay.restore();
    }
    return core::Result<bool>(true);
  });
  if (!restored) {
    return core::err(restored.error());
  }
  return false;
}

} // namespace

core::Status set_macos_pet_global_skill_cursor(const SkillCursorServices& s,
                                               const std::optional<std::string>& kind) {
  if (!kind) {
    return restore(s);
  }
  const std::optional<std::span<const std::uint8_t>> png = skill_cursor_png(*kind);
  if (!png) {
    return core::err(kUnsupportedSkillCursorKind);
  }
  auto scale = cursor_scale(s.app.state());
  if (!scale) {
    return core::err(scale.error());
  }
  auto installed = install(s, *png, *scale);
  if (!installed) {
    return core::err(installed.error());
  }
  return *installed ? core::Status() : core::Status(core::err(kSkillCursorInstallFailed));
}

core::Result<bool> set_pet_skill_cursor(const SkillCursorServices& s, std::uint64_t generation,
                                        const std::optional<std::string>& kind) {
  if (kind && !skill_cursor_png(*kind)) {
    return core::err(kUnsupportedSkillCursorKind);
  }
  {
    auto stored = s.app.state().skill_cursor_sequence.lock();
    if (!stored) {
      return core::err(core::kPoisonedLock);
    }
    if (generation <= **stored) {
      return false;
    }
    **stored = generation;
  }
  const core::Status applied = set_macos_pet_global_skill_cursor(s, kind);
  auto current = generation_is_current(s.app.state(), generation);
  if (!current || !*current) {
    return current;
  }
  if (!applied) {
    return core::err(applied.error());
  }
  s.app.state().skill_cursor_active.store(kind.has_value());
  auto synced = windows::sync_pet_window_visibility(s.app, s.app.state(), s.hooks);
  if (synced) {
    return generation_is_current(s.app.state(), generation);
  }
  current = generation_is_current(s.app.state(), generation);
  if (!current || !*current) {
    return current;
  }
  s.app.state().skill_cursor_active.store(false);
  (void)restore(s);
  return core::err(synced.error());
}

core::Status bind_skill_cursor_command(app::commands::Dispatcher& dispatcher,
                                       const SkillCursorServices& s) {
  auto set_cursor = [&s](app::commands::Call& call) {
    const std::optional<std::string> kind =
        call.has(1) ? std::optional(call.text(1)) : std::nullopt;
    auto answer = set_pet_skill_cursor(s, call.unsigned_integer(0), kind);
    return answer ? app::commands::resolve(*answer ? "true" : "false")
                  : app::commands::reject(answer.error());
  };
  // Waits for main-thread steps and the install's timer: off the runtime pool.
  return dispatcher.bind("set_pet_skill_cursor", set_cursor, app::commands::Lane::blocking);
}

} // namespace zorlan::skills
