#pragma once

// What account activation needs of the assistant tutorial: whether a run exists and for which
// account, and ending it. Both use the tutorial's own lock, never under the reminders' lock.

#include <optional>
#include <string>

namespace zorlan::reminders {

struct TutorialRunTarget {
  std::optional<std::string> account_id;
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
