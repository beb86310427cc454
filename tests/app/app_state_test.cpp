/*
 * Checks the values a new AppState starts with, and that an app keeps the first state registered
 * with it.
 */
#include "app/app_state.h"
#include "support/app_fixture.h"

#include <gtest/gtest.h>

namespace zorlan::app {
namespace {

TEST(AppState, StartsFromTheLoadedSettingsWithNothingElseGoingOn) {
  Settings loaded;
  loaded.locale = "ko";
  AppState state(loaded);
  EXPECT_EQ((*state.settings.lock())->locale, "ko");
  EXPECT_EQ((*state.wellness_system_state.lock())->state(), SystemState::Active);
  EXPECT_FALSE((*state.user_pet_cache.lock())->has_value());
  EXPECT_FALSE((*state.tray_menu.lock())->operator bool());
  EXPECT_EQ(**state.skill_cursor_sequence.lock(), 0U);
  EXPECT_EQ((*state.pet_bootstrap_recovery.lock())->generation(), 0U);
  EXPECT_FALSE(state.quit_requested.load());
  EXPECT_FALSE(state.ask_shortcut_available.load());
  EXPECT_EQ(state.window_epoch.load(), 0U);
}

TEST(AppRegistry, TheFirstRegistrationStays) {
  test::AppFixture f;
  // Before the first registration try_state answers null.
  EXPECT_EQ(f.app().try_state(), nullptr);
  Settings first;
  first.locale = "ja";
  AppState& registered = f.manage(first);
  // Carries default settings, so the two checks below tell apart a replaced state, by its address,
  // and one overwritten in place, by its locale.
  f.manage(Settings{});
  EXPECT_EQ(&f.app().state(), &registered);
  EXPECT_EQ((*f.app().state().settings.lock())->locale, "ja");
}

} // namespace
} // namespace zorlan::app
