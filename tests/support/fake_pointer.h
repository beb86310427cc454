/*
 * Answers each pointer query straight from a public field, so a test changes the field and the
 * next call sees it. An `at` of nullopt is how a test makes the position unavailable.
 */
#pragma once

// A pointer whose button and position the test holds.

#include "platform/pointer.h"

#include <optional>

namespace zorlan::test {

class FakePointer final : public platform::Pointer {
public:
  bool pressed = false;
  double interval_ms = 500;
  std::optional<platform::PhysicalPosition> at = platform::PhysicalPosition{0, 0};
  int drag_distance = 10;

  bool primary_button_pressed() override { return pressed; }
  double double_click_interval_ms() override { return interval_ms; }
  std::optional<platform::PhysicalPosition> position() override { return at; }
  int drag_start_distance() override { return drag_distance; }
};

} // namespace zorlan::test
