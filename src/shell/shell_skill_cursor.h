#pragma once

// The skill cursor as the shell runs it: the X11 panel, its GUI-thread timers and the state
// machine over them, and what the command reaches. On the GUI thread; lives until the windows
// go.

#include "shell/qt_main_thread_timers.h"
#include "shell/x11_skill_cursor_desktop.h"
#include "skills/skill_cursor/skill_cursor_command.h"
#include "skills/skill_cursor/skill_cursor_overlay.h"

namespace zorlan::shell {

class ShellSkillCursor {
public:
  ShellSkillCursor(app::App& app, windows::PetWindowHooks& hooks, platform::Pointer& pointer);

  skills::SkillCursorOverlay& overlay() { return overlay_; }
  const skills::SkillCursorServices& services() const { return services_; }

private:
  X11SkillCursorDesktop desktop_;
  QtMainThreadTimers timers_;
  skills::SkillCursorOverlay overlay_;
  skills::SkillCursorServices services_;
};

} // namespace zorlan::shell
