#pragma once

// finish_skill_tutorial_handoff: once the pet window acknowledged the tutorial, the main window
// steps back (it is hidden), unless anything has moved on since the presentation.

#include "app/owner_records.h"
#include "core/result.h"
#include "skills/skill_tutorial/geometry_close.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorlan::skills {

inline constexpr const char* kFinishOnlyFromMain =
    "skill tutorial handoff can only be finished by the main window";
inline constexpr const char* kFinishInterrupted = "skill tutorial handoff was interrupted";
inline constexpr const char* kGeometryLockBusy = "try_lock failed because the operation would block";

// What the finish compares the hand-off record with, read when the finish step runs.
struct SkillTutorialHandoffNow {
  std::string_view correlation_id;
  std::string_view pet_id;
  std::string_view active_pet_id;
  std::optional<std::string> account_uid;
  std::uint64_t main_window_presentation_id = 0;
  std::uint64_t epoch = 0;
  bool pet_window_visible = false;
  bool main_window_visible = false;
};

bool skill_tutorial_handoff_can_finish(
    const std::optional<app::ActivePetSkillTutorialGeometry>& geometry,
    const SkillTutorialHandoffNow& now);

// Off the main thread: waits up to 1 s for the pet window to show, then finishes on the main
// thread. True when the main window was hidden for this hand-off.
core::Result<bool> finish_skill_tutorial_handoff(const TutorialGeometryServices& s,
                                                 std::string_view window,
                                                 const std::string& correlation_id,
                                                 const std::string& pet_id);

} // namespace zorlan::skills
