/*
 * Brings the main window forward, hides it, and tells the pages about each presentation.
 * present_main_window first settles who gets the foreground: a finished assistant tutorial keeps
 * it, while any other run is interrupted before present_main_window_impl does the work. Each run
 * of that function takes a new number from a process-wide counter, and the number travels in the
 * events so that listeners can compare it with main_window_presentation_id.
 */
#include "windows/main_window_presentation.h"

#include "app/app.h"
#include "core/json_writer.h"
#include "core/log.h"
#include "platform/window_system.h"
#include "windows/main_window_geometry.h"
#include "windows/main_window_hooks.h"
#include "windows/main_window_placement.h"

#include <atomic>
#include <fmt/format.h>

namespace zorlan::windows {
namespace {

constexpr const char* kAssistantTutorialWindow = "assistant-tutorial";

std::atomic<std::uint64_t> presentation_counter{0};

} // namespace

// Zero until the first presentation is attempted.
std::uint64_t main_window_presentation_id() {
  return presentation_counter.load();
}

std::string
main_window_presented_payload(std::uint64_t presentation_id,
                              const std::optional<SkillDetailPresentationTarget>& detail,
                              const std::optional<SkillLearningPresentationTarget>& learning) {
  // Both target keys are written in every payload, with null for an absent target, so a reader can
  // rely on their presence.
  std::string out;
  core::json::Writer w(out, core::json::Style::Compact);
  w.begin_object();
  w.key("presentationId");
  w.unsigned_integer(presentation_id);
  w.key("skillDetailTarget");
  if (detail) {
    w.begin_object();
    w.key("petId");
    w.string(detail->pet_id);
    w.key("skillId");
    w.string(detail->skill_id);
    w.end_object();
  } else {
    w.null();
  }
  w.key("skillLearningTarget");
  if (learning) {
    w.begin_object();
    w.key("petId");
    w.string(learning->pet_id);
    w.key("skillId");
    w.string(learning->skill_id);
    w.key("startOperationId");
    w.string(learning->start_operation_id);
    w.end_object();
  } else {
    w.null();
  }
  w.end_object();
  return out;
}

core::Status present_main_window(const app::App& app, app::AppState& state, MainWindowHooks& hooks,
                                 std::optional<SkillLearningPresentationTarget> learning,
                                 std::optional<SkillDetailPresentationTarget> detail) {
  // With no active run the optional is empty and never equals the step, so control goes on to the
  // normal path.
  if (hooks.assistant_tutorial_step() == kAssistantTutorialComplete) {
    // The finished tutorial keeps the foreground; it is not interrupted.
    platform::WindowSystem& windows = app.window_system();
    // Without its window the finished tutorial still counts as handled: the call succeeds, the
    // main window stays as it is and the counter does not move.
    if (!windows.has_window(kAssistantTutorialWindow)) {
      return {};
    }
    if (auto shown = windows.show(kAssistantTutorialWindow); !shown) {
      return shown;
    }
    return windows.set_focus(kAssistantTutorialWindow);
  }
  hooks.interrupt_assistant_tutorial();
  return present_main_window_impl(app, state, std::move(learning), std::move(detail));
}

void queue_main_window_presentation(const app::App& app, MainWindowHooks& hooks) {
  // The task holds references, so `app` and `hooks` must live until the main thread has run it.
  // The caller gets no result; a failure is only logged.
  app.window_system().main_thread().post([&app, &hooks] {
    if (auto presented = present_main_window(app, app.state(), hooks); !presented) {
      core::log_error("main-window", "failed to bring the main window forward", presented.error());
    }
  });
}

core::Status present_main_window_impl(const app::App& app, app::AppState& state,
                                      std::optional<SkillLearningPresentationTarget> learning,
                                      std::optional<SkillDetailPresentationTarget> detail) {
  // Counted before any check, so an attempt that fails below still uses up its number and the next
  // one that is announced skips it.
  const std::uint64_t id = ++presentation_counter;
  // A desktop without a dock has no activation policy to switch to regular.
  platform::WindowSystem& windows = app.window_system();
  if (!windows.has_window(kMainWindowLabel)) {
    return core::err(kMainWindowNotFound);
  }
  // Each step returns on failure, so a window that could not be restored, shown or focused is
  // never announced and schedules no save.
  if (auto restored = windows.unminimize(kMainWindowLabel); !restored) {
    return restored;
  }
  if (auto shown = windows.show(kMainWindowLabel); !shown) {
    return shown;
  }
  app.tray().update_tray_labels();
  if (auto focused = windows.set_focus(kMainWindowLabel); !focused) {
    return focused;
  }
  // Runs after the unminimize, so a restore that was postponed because the window was minimized
  // can be applied by this call.
  schedule_main_window_geometry(app, state, MainWindowGeometryKind::Save);
  // The status is kept rather than returned at once, so the pet window is still told to dismiss
  // its reminder when this broadcast fails. A failure of that second event is ignored.
  core::Status announced = app.events().emit_all(
      kMainWindowPresentedEvent, main_window_presented_payload(id, detail, learning));
  (void)app.events().emit_to("pet", kReadyReminderDismissedEvent, fmt::format("{}", id));
  return announced;
}

core::Status hide_main_window(const app::App& app) {
  platform::WindowSystem& windows = app.window_system();
  if (!windows.has_window(kMainWindowLabel)) {
    return core::err(kMainWindowNotFound);
  }
  if (auto hidden = windows.hide(kMainWindowLabel); !hidden) {
    return hidden;
  }
  // Reached only once the hide has succeeded, so the tray is not refreshed for a window that
  // stayed up.
  app.tray().update_tray_labels();
  return {};
}

bool is_main_window_visible(const app::App& app) {
  auto visible = app.window_system().is_visible(kMainWindowLabel);
  // A failed query counts as not visible.
  return visible.ok() && *visible;
}

} // namespace zorlan::windows
