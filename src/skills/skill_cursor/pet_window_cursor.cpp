#include "skills/skill_cursor/pet_window_cursor.h"

#include "app/app_state.h"
#include "core/guarded.h"
#include "skills/skill_cursor/skill_cursor_command.h"
#include "skills/skill_cursor/skill_cursor_overlay.h"
#include "skills/skill_cursor/skill_cursor_pictures.h"
#include "windows/pet_window_layout.h"

namespace zorlan::skills {

bool prepare_pet_window_cursor_panel(SkillCursorOverlay& overlay) {
  return overlay.prepare_panel();
}

core::Status set_pet_window_cursor(SkillCursorOverlay& overlay, app::AppState& state,
                                   const std::optional<std::string>& kind) {
  if (!kind) {
    overlay.restore();
    return {};
  }
  const auto png = skill_cursor_png(*kind);
  if (!png) {
    return core::err(kUnsupportedSkillCursorKind);
  }
  double scale = 1;
  {
    auto settings = state.settings.lock();
    if (!settings) {
      return core::err(core::kPoisonedLock);
    }
    scale = windows::normalize_pet_scale((*settings)->pet_scale);
  }
  (void)overlay.install(*png, scale, [](bool) {});
  return {};
}

} // namespace zorlan::skills
