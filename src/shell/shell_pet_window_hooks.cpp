#include "shell/shell_pet_window_hooks.h"

#include "app/app.h"
#include "app/app_state.h"
#include "ask/ask_native_state.h"
#include "reminders/reminder_follow_ups.h"
#include "skills/skill_cursor/skill_cursor_overlay.h"
#include "skills/skill_cursor/skill_cursor_command.h"
#include "skills/skill_cursor/skill_cursor_pictures.h"
#include "windows/pet_window_layout.h"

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

bool ShellPetWindowHooks::prepare_pet_skill_cursor_panel() {
  return cursor_ != nullptr ? cursor_->prepare_panel() : unbuilt_.prepare_pet_skill_cursor_panel();
}

core::Status ShellPetWindowHooks::set_pet_skill_cursor(const std::optional<std::string>& kind) {
  if (cursor_ == nullptr) {
    return unbuilt_.set_pet_skill_cursor(kind);
  }
  if (!kind) {
    cursor_->restore();
    return {};
  }
  const auto png = skills::skill_cursor_png(*kind);
  if (!png) {
    return core::err(skills::kUnsupportedSkillCursorKind);
  }
  double scale = 1;
  if (auto settings = app_.state().settings.lock()) {
    scale = windows::normalize_pet_scale((*settings)->pet_scale);
  }
  (void)cursor_->install(*png, scale, [](bool) {});
  return {};
}

} // namespace zorlan::shell
