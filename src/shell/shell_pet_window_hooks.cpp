#include "shell/shell_pet_window_hooks.h"

#include "app/app.h"
#include "ask/ask_native_state.h"

namespace zorlan::shell {

void ShellPetWindowHooks::refresh_ask_native_state() {
  if (app::AppState* state = app_.try_state(); state != nullptr) {
    (void)ask::refresh_ask_native_state(app_, *state);
  }
}

} // namespace zorlan::shell
