#pragma once

// The commands of a wellness break as its pages call them, over an OverlayFixture.

#include "overlay_fixture.h"
#include "wellness/wellness_presentation.h"
#include "wellness/wellness_return.h"

#include <gtest/gtest.h>

namespace zorlan::test {

// The value, or `fallback` (that the test then finds wrong) when the call failed.
template <class T> T value_or(const core::Result<T>& result, T fallback) {
  return result ? *result : fallback;
}

inline wellness::WellnessAnnouncement drink_water(const OverlayFixture& f) {
  return {"drink-water", "mochi", "Water time", "A glass now.", f.clips_};
}

// Announced, released and presented with the pet visible; answers the generation.
inline std::uint64_t presented_break(OverlayFixture& f) {
  auto g = wellness::show_wellness(f.context_, drink_water(f));
  EXPECT_TRUE(g.ok()) << g.error();
  wellness::release_wellness_presentation(f.context_, *g);
  auto presented = wellness::present_wellness(f.context_, *g);
  EXPECT_EQ(value_or(presented, app::WellnessPresentOutcome::Fenced),
            app::WellnessPresentOutcome::Accepted);
  return *g;
}

// Presented and acknowledged.
inline std::uint64_t acknowledged_break(OverlayFixture& f) {
  const std::uint64_t g = presented_break(f);
  auto ack = wellness::acknowledge_wellness_visible_frame(f.context_, g);
  EXPECT_EQ(value_or(ack, app::WellnessVisibleFrameAckOutcome::NotActive),
            app::WellnessVisibleFrameAckOutcome::Accepted);
  return g;
}

// The hand-off's answer, once its wait has run.
inline core::Result<bool> restore(OverlayFixture& f, std::optional<std::uint64_t> generation) {
  std::optional<core::Result<bool>> answer;
  wellness::restore_pet_after_wellness(f.context_, generation,
                                       [&](core::Result<bool> done) { answer = std::move(done); });
  if (!answer) {
    f.advance(wellness::kWellnessHandoffWait);
  }
  EXPECT_TRUE(answer) << "the hand-off never answered";
  return answer ? *answer : core::Result<bool>(core::err("no answer"));
}

} // namespace zorlan::test
