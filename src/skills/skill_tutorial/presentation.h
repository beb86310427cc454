#pragma once

// present_skill_tutorial: the main window hands a skill tutorial to the pet on its monitor.
// The command runs on the blocking pool; each window step runs on the main thread after it has
// checked that this presentation is still the current one.

#include "core/executor.h"
#include "core/result.h"
#include "platform/geometry.h"
#include "skills/skill_tutorial/geometry_close.h"
#include "skills/skill_tutorial/presentation_records.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zorlan::skills {

inline constexpr const char* kPresentOnlyFromMain =
    "skill tutorial can only be presented by the main window";
inline constexpr const char* kStaleMainPresentation =
    "skill tutorial button belongs to a stale main presentation";
inline constexpr const char* kMainNotVisibleForTutorial =
    "main window is not visible for skill tutorial";
inline constexpr const char* kMainScaleChanged =
    "main display scale changed during skill tutorial capture";
inline constexpr const char* kPetNotVisibleForTutorial =
    "pet window is not visible for skill tutorial";
inline constexpr const char* kMainMonitorNotFound = "main monitor not found for skill tutorial";
inline constexpr const char* kButtonMonitorNotFound = "skill tutorial button monitor not found";

struct PresentSkillTutorialRequest {
  std::string window; // the caller's label
  std::string pet_id;
  std::string skill_id;
  std::string correlation_id;
  std::optional<bool> show_hint; // none: true
  std::optional<SkillTutorialAnchorArgument> anchor;
};

// The first monitor in `monitors` whose full rectangle holds the desktop point (x, y) scaled by
// its own factor (left and top edges in, right and bottom out), with that physical point.
struct AnchorMonitor {
  platform::Monitor monitor;
  platform::PhysicalPosition point;
};
std::optional<AnchorMonitor> monitor_containing_anchor(const std::vector<platform::Monitor>& monitors,
                                                       DesktopPoint point);

class SkillTutorialPresenter {
public:
  explicit SkillTutorialPresenter(TutorialGeometryServices services) : s_(services) {}

  // Off the main thread: waits for main-thread steps, for retries and for its turn, which
  // requests take in the order they claimed their epoch.
  core::Result<SkillTutorialEvent> present(const PresentSkillTutorialRequest& request);

private:
  // Steps 6 onwards, alone on the presentations' own thread.
  core::Result<SkillTutorialEvent> present_in_turn(const PresentSkillTutorialRequest& request,
                                                   std::uint64_t epoch);

  TutorialGeometryServices s_;
  core::ThreadPool turns_{1, "skill-tutorial"}; // last: its turn finishes before s_ goes
};

} // namespace zorlan::skills
