/*
 * Builds the window-event handler with its hooks, and holds the start-up step that puts it to
 * work. Display recovery, lifecycle changes and skill events reach their subsystems through the
 * callbacks given to hooks_, and events_ gets pointers to the sibling members.
 */
#include "shell/shell_window_events.h"

#include "app/app.h"
#include "ask/ask_reanchor.h"
#include "shell/shell_context.h"
#include "shell/shell_skills.h"
#include "shell/shell_startup.h"
#include "updates/update_service.h"
#include "wellness/system_lifecycle.h"
#include "windows/main_window_hooks.h"

namespace zorlan::shell {

ShellWindowEvents::ShellWindowEvents(app::App& app, windows::PetWindowHooks& pet_hooks,
                                     windows::SkillEventHooks skills, ask::AskWindowState& ask,
                                     windows::MainWindowHooks& main_hooks,
                                     std::function<void(std::string_view)> follow_system_state)
    : hooks_(
          app, app.state(), std::move(skills),
          [&app, &pet_hooks, &ask, &main_hooks] {
            ask::reassert_ask_window_after_display_recovery(
                {app, app.state(), ask, pet_hooks, main_hooks});
          },
          [&app, follow = std::move(follow_system_state)](windows::WellnessLifecycleChange change) {
            wellness::update_wellness_system_state(app, change, follow);
          }),
      heartbeat_(app), events_(app, app.state(),
                               windows::WindowEventServices{&pet_hooks, &hooks_, &heartbeat_,
                                                            &source_, &pointer_, &timers_}) {}

void ShellStartup::register_window_events() {
  // A second call stops here, so neither the listener nor the key monitor is started twice.
  if (window_events_) {
    return;
  }
  window_events_ = std::make_shared<ShellWindowEvents>(
      context_.app(), context_.pet_window_hooks(), context_.skills().event_hooks(), context_.ask(),
      context_.skills(), [this](std::string_view state) { context_.follow_system_state(state); });
  window_events_->register_window_events();
  update_listener_ = context_.app().window_system().listen(
      [&pending = context_.updates().pending()](const platform::WindowEvent& event) {
        // A page load counts like a destroyed window: the label stays the same, but the page that
        // found the update is gone.
        if (std::holds_alternative<platform::WindowPageLoadStarted>(event.what) ||
            std::holds_alternative<platform::WindowDestroyed>(event.what)) {
          pending.drop_window(event.label);
        }
      });
  context_.skills().start_double_shift(context_.keys());
}

} // namespace zorlan::shell
