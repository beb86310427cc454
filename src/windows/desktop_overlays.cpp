/*
 * Records an overlay's flag and reconciles the pet's visibility with it. The first attempt runs
 * within report_desktop_overlay; if it fails, window-system timers repeat it until one succeeds or
 * the delays run out.
 */
#include "windows/desktop_overlays.h"

#include "app/app.h"
#include "app/app_state.h"
#include "core/log.h"
#include "windows/pet_visibility.h"
#include "windows/pet_window_hooks.h"

#include <cstddef>
#include <iterator>

namespace zorlan::windows {
namespace {

void retry_from(const app::App& app, app::AppState& state, PetWindowHooks& hooks,
                std::size_t attempt) {
  // With three delays, attempts 0, 1 and 2 wait 100, 250 and 1000 ms, and attempt 3 gives up.
  if (attempt == std::size(kOverlayRetryDelays)) {
    core::log_line("desktop-overlays", "visibility reconciliation retries exhausted");
    return;
  }
  // The references are used when the timer fires, so app and state must outlive the retries as
  // well as hooks.
  app.window_system().post_after(kOverlayRetryDelays[attempt], [&app, &state, &hooks, attempt] {
    if (!sync_desktop_overlay_visibility(app, state, hooks)) {
      retry_from(app, state, hooks, attempt + 1);
    }
  });
}

} // namespace

core::Status sync_desktop_overlay_visibility(const app::App& app, app::AppState& state,
                                             PetWindowHooks& hooks) {
  return pet_visibility_thread(app).call([&]() -> core::Status {
    // Only tries the lock, so a decision in progress gives a busy error instead of blocking this
    // thread.
    auto attempt = state.pet_visibility_writer.try_lock_telling();
    if (!attempt.guard) {
      return core::err(attempt.poisoned ? kOverlayWriterPoisoned : kOverlayWriterBusy);
    }
    auto decided = sync_pet_window_visibility_inner_with_writer_held(
        app, state, hooks, /*skip_prepare=*/true, /*wellness_handoff=*/true);
    return decided ? core::Status() : core::Status(core::err(decided.error()));
  });
}

core::Status report_desktop_overlay(const app::App& app, app::AppState& state,
                                    PetWindowHooks& hooks, app::desktop_overlays::OverlayKind kind,
                                    bool value) {
  // Stored before reconciling and kept on failure, so the retries need neither kind nor value.
  state.desktop_overlays.report(kind, value);
  if (kind == app::desktop_overlays::OverlayKind::AskVisible) {
    hooks.refresh_reminder_delivery_window();
  }
  auto synced = sync_desktop_overlay_visibility(app, state, hooks);
  if (!synced) {
    retry_from(app, state, hooks, 0);
  }
  // Answers for the first attempt only, even if a retry succeeds later.
  return synced;
}

} // namespace zorlan::windows
