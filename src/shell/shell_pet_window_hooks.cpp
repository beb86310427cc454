#include "shell/shell_pet_window_hooks.h"

#include "app/app.h"
#include "ask/ask_native_state.h"
#include "reminders/reminder_follow_ups.h"

namespace zorlan::shell {

void ShellPetWindowHooks::refresh_ask_native_state() {
  if (app::AppState* state = app_.try_state(); state != nullptr) {
    (void)ask::refresh_ask_native_state(app_, *state);
  }
}

void ShellPetWindowHooks::refresh_reminder_delivery_window() {
  if (reminders_ != nullptr) {
    reminders_->refresh_delivery_window();
  }
}

} // namespace zorlan::shell
