#pragma once

// The timed-away Skill: one request at a time holds the pet window hidden until its return
// deadline, an early restore or a cancel. A skill tutorial may take the window from it and
// later commit that or give it back.

#include "core/result.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zorlan::app {
class App;
struct AppState;
} // namespace zorlan::app

namespace zorlan::core {
class Timers;
} // namespace zorlan::core

namespace zorlan::windows {
class PetWindowHooks;
} // namespace zorlan::windows

namespace zorlan::skills {

inline constexpr const char* kTimedAwayReturnDueEvent = "skills://timed-away-return-due";
inline constexpr const char* kInvalidSkillRequestId = "skill execution request id must be a UUID";
inline constexpr const char* kInvalidAwayDuration =
    "timed-away duration must be between 1 and 86400 seconds";
inline constexpr const char* kAnotherAwayOwnsPet = "another timed-away Skill owns the pet window";
inline constexpr const char* kAwayDoesNotOwnPet =
    "timed-away Skill request does not own the pet window";
inline constexpr std::uint64_t kMaxAwaySeconds = 86400;

// The return deadlines, on the main thread. Each begin that claims the pet window arms one; an
// id's deadline runs only while its arming is still the latest for that id, so the deadline of
// an ended claim never ends a later claim of the same id early.
class AwayDeadlines : public std::enable_shared_from_this<AwayDeadlines> {
public:
  // `timers` runs its callbacks on the main thread.
  explicit AwayDeadlines(core::Timers& timers) : timers_(timers) {}
  void arm(const std::string& request_id, std::chrono::seconds after, std::function<void()> due);

private:
  core::Timers& timers_;
  std::map<std::string, std::uint64_t, std::less<>> latest_;
  std::uint64_t armed_ = 0;
};

// What the away commands reach; the application, its state and the hooks outlive every
// pending deadline.
struct SkillAwayServices {
  const app::App& app;
  app::AppState& state;
  windows::PetWindowHooks& hooks;
  std::shared_ptr<AwayDeadlines> deadlines;
};

// The request id trimmed of white space when it reads as a UUID in one of its text forms; the
// trimmed text, not a canonical form, is what identifies the request.
core::Result<std::string> validate_skill_execution_request_id(std::string_view request_id);

// Empties a gate held by `request_id`: false when it was empty, an error when another request
// holds it.
core::Result<bool> release_pet_skill_away_gate(std::optional<std::string>& gate,
                                               std::string_view request_id);

// Ends the request's claim, pre-empted or not; true when it ended one.
core::Result<bool> settle_pet_skill_away_owner(app::AppState& state, std::string_view request_id);

core::Status begin_pet_skill_away(const SkillAwayServices& away, std::string_view request_id,
                                  std::uint64_t seconds);
core::Status cancel_pet_skill_away(app::AppState& state, std::string_view request_id);
core::Status restore_pet_after_skill_away(const app::App& app, app::AppState& state,
                                          windows::PetWindowHooks& hooks,
                                          std::string_view request_id);

// Takes the pet window from a running away Skill for a tutorial: the id it took, or none.
core::Result<std::optional<std::string>>
cancel_pet_skill_away_for_tutorial(const app::App& app, app::AppState& state,
                                   windows::PetWindowHooks& hooks);
void commit_pet_skill_away_tutorial_preemption(app::AppState& state,
                                               const std::optional<std::string>& request_id);
void rollback_pet_skill_away_tutorial_preemption(const app::App& app, app::AppState& state,
                                                 windows::PetWindowHooks& hooks,
                                                 const std::optional<std::string>& request_id);

} // namespace zorlan::skills
