/*
 * Forwards the pet window's requests to the Ask window, the reminders and the skill cursor. The
 * last two are attached after construction, so each call checks its pointer first and otherwise
 * does nothing or uses the unbuilt fallback.
 */
#include "shell/shell_pet_window_hooks.h"

#include "app/app.h"
#include "ask/ask_native_state.h"
#include "reminders/reminder_follow_ups.h"
#include "skills/skill_cursor/pet_window_cursor.h"

namespace zorlan::shell {

void ShellPetWindowHooks::refresh_ask_native_state() {
  // With no state available yet, the refresh is skipped.
  if (app::AppState* state = app_.try_state(); state != nullptr) {
    (void)ask::refresh_ask_native_state(app_, *state);
  }
}

void ShellPetWindowHooks::refresh_reminder_delivery_window() {
  if (reminders_ != nullptr) {
    reminders_->refresh_delivery_window();
  }
}

bool ShellPetWindowHooks::prepare_pet_skill_cursor_panel() {
  return cursor_ != nullptr ? skills::prepare_pet_window_cursor_panel(*cursor_)
                            : unbuilt_.prepare_pet_skill_cursor_panel();
}

core::Status ShellPetWindowHooks::set_pet_skill_cursor(const std::optional<std::string>& kind) {
  // The application state is read only once a cursor is attached.
  return cursor_ != nullptr ? skills::set_pet_window_cursor(*cursor_, app_.state(), kind)
                            : unbuilt_.set_pet_skill_cursor(kind);
}

} // namespace zorlan::shell
