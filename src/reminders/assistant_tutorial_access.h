#pragma once

// What the reminders need of the assistant tutorial: whether a run exists, for which account,
// under which id and with which pet video, and ending it. All use the tutorial's own lock,
// never under the reminders' lock.

#include <optional>
#include <string>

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
};

// Until the assistant tutorial exists, no run ever does.
class NoAssistantTutorial final : public AssistantTutorialAccess {
public:
  std::optional<TutorialRunTarget> running_run() override { return std::nullopt; }
  void interrupt() override {}
};

} // namespace zorlan::reminders
