#pragma once

// What the reminders need of the assistant tutorial: whether a run exists, for which account,
// under which id and with which pet video, and ending it. All use the tutorial's own lock,
// never under the reminders' lock.

#include "core/result.h"

#include <optional>
#include <string>
#include <string_view>

namespace zorlan::reminders {

struct TutorialRunTarget {
  std::optional<std::string> account_id;
  std::string run_id;
  // The run's pet video facing front, shown in the practice card.
  std::string front_video;
  // The run's step by name ("guide", "complete", "completed", ...).
  std::string step;
};

class AssistantTutorialAccess {
public:
  virtual ~AssistantTutorialAccess() = default;
  // The running tutorial's target, or nullopt when no run exists.
  virtual std::optional<TutorialRunTarget> running_run() = 0;
  virtual void interrupt() = 0;
  // The run with this id leaves its reminder step: true when it did, false when it ignored it.
  virtual core::Result<bool> reminder_exited(std::string_view run_id) = 0;
};

} // namespace zorlan::reminders
