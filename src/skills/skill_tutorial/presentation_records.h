#pragma once

// The records of a skill tutorial hand-over as they cross the bridge: the tutorial button's
// anchor as the main page sends it, and the event the pet page and the main page both get.

#include "core/json.h"
#include "skills/pet_window/tutorial_placement.h"

#include <cstdint>
#include <optional>
#include <string>

namespace zorlan::skills {

inline constexpr const char* kSkillTutorialEvent = "skills://tutorial";
inline constexpr const char* kSkillTutorialVersion = "1.5.0";

// The button's point in the page and the main window presentation the page measured it in.
struct SkillTutorialAnchorArgument {
  SkillTutorialAnchor point;
  std::optional<std::uint64_t> main_presentation_id;
};

// Object or five-element array; unknown keys are ignored. Throws core::json::ReadError.
SkillTutorialAnchorArgument read_skill_tutorial_anchor(const core::json::Value& v);

struct SkillTutorialMonitor {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double scale_factor = 1; // as reported: at least 1.0
};

struct SkillTutorialMainWindow {
  bool focused = false;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct SkillTutorialEvent {
  std::optional<std::string> cancelled_timed_away_request_id;
  std::string correlation_id;
  SkillTutorialMainWindow main_window;
  std::string pet_id;
  bool same_monitor = false;
  bool show_hint = true;
  std::string skill_id;
  SkillTutorialMonitor target_monitor;
};

// Compact, with the keys in their fixed order.
std::string skill_tutorial_event_json(const SkillTutorialEvent& event);

} // namespace zorlan::skills
