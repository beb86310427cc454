#pragma once

// The assistant tutorial's steps and the actions that move a run, with their names.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorlan::skills::assistant_tutorial {

enum class Step : std::uint8_t {
  Preparing = 0,
  Summon = 1,
  AskTyping = 2,
  AskInput = 3,
  Thinking = 4,
  Answer = 5,
  Next = 6,
  Guide = 7,
  // The reminder chapter, after the guide when a practice reminder can show.
  ReminderTyping = 8,
  ReminderInput = 9,
  Reminder = 10,
  Returning = 11, // entered by no transition
  Complete = 12,
  Completed = 13,
  Skipped = 14,
};

enum class Action : std::uint8_t {
  Ready = 0,
  ReminderReady = 1,
  GotIt = 2,
  Summon = 3,
  Typed = 4,
  Enter = 5,
  Next = 6,
  Skip = 7,
  Escape = 8,
  Interrupted = 9,
  Timer = 10,
  ReminderExited = 11,
};

std::string_view step_name(Step step);
std::optional<Step> parse_step(std::string_view name);
std::string_view action_name(Action action);
std::optional<Action> parse_action(std::string_view name);

// "skip", "escape" and "interrupted"; every other action is a step action.
bool is_cancel(Action action);
bool is_terminal(Step step);

// The reader's refusal of an unlisted name: "unknown variant `x`, expected one of `a`, `b`, …".
std::string unknown_step_text(std::string_view name);
std::string unknown_action_text(std::string_view name);

} // namespace zorlan::skills::assistant_tutorial
