/*
 * Converts steps and actions to and from their JSON names, and tells which actions cancel and
 * which steps are terminal. Both directions use two arrays in which a name's index is its enum
 * value.
 */
#include "skills/assistant_tutorial/steps.h"

#include <array>
#include <fmt/format.h>
#include <fmt/ranges.h>

namespace zorlan::skills::assistant_tutorial {
namespace {

// The order must match Step: "ask-input" at index 3 is Step::AskInput. A name left out would still
// compile and leave an empty last entry.
constexpr std::array<std::string_view, 15> kSteps = {
    "preparing", "summon",    "ask-typing", "ask-input",       "thinking",
    "answer",    "next",      "guide",      "reminder-typing", "reminder-input",
    "reminder",  "returning", "complete",   "completed",       "skipped"};

constexpr std::array<std::string_view, 12> kActions = {
    "ready", "reminder-ready", "got-it", "summon",      "typed", "enter",
    "next",  "skip",           "escape", "interrupted", "timer", "reminder-exited"};

// The match is exact and case-sensitive, so "Summon" finds nothing.
template <std::size_t N>
std::optional<std::size_t> index_of(const std::array<std::string_view, N>& names,
                                    std::string_view name) {
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == name) {
      return i;
    }
  }
  return std::nullopt;
}

// The separator closes one backquote and opens the next, while the format supplies the outer two:
// a and b become `a`, `b`.
template <std::size_t N>
std::string unknown_text(const std::array<std::string_view, N>& names, std::string_view name) {
  return fmt::format("unknown variant `{}`, expected one of `{}`", name, fmt::join(names, "`, `"));
}

} // namespace

// The index is not checked, so the value must be a listed enumerator.
std::string_view step_name(Step step) {
  return kSteps[static_cast<std::size_t>(step)];
}

std::optional<Step> parse_step(std::string_view name) {
  const auto i = index_of(kSteps, name);
  return i ? std::optional(static_cast<Step>(*i)) : std::nullopt;
}

std::string_view action_name(Action action) {
  return kActions[static_cast<std::size_t>(action)];
}

std::optional<Action> parse_action(std::string_view name) {
  const auto i = index_of(kActions, name);
  return i ? std::optional(static_cast<Action>(*i)) : std::nullopt;
}

bool is_cancel(Action action) {
  return action == Action::Skip || action == Action::Escape || action == Action::Interrupted;
}

// Complete is not terminal: the run still waits there for GotIt.
bool is_terminal(Step step) {
  return step == Step::Completed || step == Step::Skipped;
}

std::string unknown_step_text(std::string_view name) {
  return unknown_text(kSteps, name);
}

std::string unknown_action_text(std::string_view name) {
  return unknown_text(kActions, name);
}

} // namespace zorlan::skills::assistant_tutorial
