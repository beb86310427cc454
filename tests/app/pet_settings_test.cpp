// The settings half of the pet scale (the windows library).

#include "app/settings_json.h"
#include "app/settings_store.h"
#include "support/app_fixture.h"
#include "windows/pet_settings.h"
#include "windows/pet_window_hooks.h"

#include <gtest/gtest.h>
#include <limits>
#include <stdexcept>

namespace zorlan::windows {
namespace {
namespace fs = std::filesystem;

UnbuiltPetWindowHooks hooks_;

// Reads the scale back from the file, so a value changed only in memory would not pass.
app::Settings stored(const test::AppFixture& f) {
  return *app::parse_settings(test::read_text(f.settings_file()));
}

// Finite values are clamped to 0.25 through 1.8, so 0.1 gives 0.25 and 2.5 gives 1.8. NaN and
// infinity fall back to 1.0; minus infinity does not become the lower limit.
TEST(SetPetScale, StoresTheValidatedScale) {
  const struct {
    double given;
    double stored;
  } cases[] = {{0.63, 0.63},
               {0.1, 0.25},
               {2.5, 1.8},
               {std::numeric_limits<double>::quiet_NaN(), 1.0},
               {-std::numeric_limits<double>::infinity(), 1.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    test::AppFixture f;
    app::Settings settings;
    // Differs from each expected result, so a call that stored nothing would be noticed.
    settings.pet_scale = 0.5;
    app::AppState& state = f.manage(settings);
    auto scaled = set_pet_scale_inner(f.app(), state, hooks_, c.given);
    ASSERT_TRUE(scaled.ok()) << scaled.error();
    EXPECT_EQ(scaled->pet_scale, c.stored);
    EXPECT_EQ(stored(f).pet_scale, c.stored);
    EXPECT_EQ(f.tray_.calls, 1);
    EXPECT_EQ(f.emitter_.events().size(), 1U);
  }
}

TEST(PetSettings, AFailedWriteOrAPoisonedLockChangesNothing) {
  test::AppFixture f;
  app::AppState& state = f.manage(app::Settings{});
  // A folder with content stands where the settings file goes, so the write cannot succeed.
  fs::create_directories(f.settings_file() / "in-the-way");
  auto scaled = set_pet_scale_inner(f.app(), state, hooks_, 0.5);
  ASSERT_FALSE(scaled.ok());
  EXPECT_EQ((*app::current_settings(state)).pet_scale, 1.0);
  EXPECT_TRUE((*app::current_settings(state)).pet_enabled);

  // Throwing while the guard is held poisons the lock; the catch lets the test go on and see the
  // error.
  try {
    auto guard = state.settings.lock();
    throw std::runtime_error("failed inside");
  } catch (const std::runtime_error&) {
  }
  auto poisoned = set_pet_scale_inner(f.app(), state, hooks_, 0.5);
  ASSERT_FALSE(poisoned.ok());
  EXPECT_EQ(poisoned.error(), core::kPoisonedLock);
  // Covers both failed calls, as they share one fixture.
  EXPECT_EQ(f.tray_.calls, 0);
  EXPECT_TRUE(f.emitter_.events().empty());
}

} // namespace
} // namespace zorlan::windows
