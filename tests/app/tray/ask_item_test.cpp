/*
 * Checks how the Ask entry follows its shortcut once the tray menu has been built. Each refresh
 * compares the wanted state with the flag that says whether the entry is in the menu, changes the
 * menu if they differ, and relabels the entry. The flag and the menu must agree afterwards, even
 * when the menu refuses the change.
 */
#include "app/tray/ask_item.h"
#include "app/tray/tray_controller.h"
#include "core/executor.h"
#include "support/app_fixture.h"
#include "support/tray_fakes.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace zorlan::app::tray {
namespace {

using Ids = std::vector<std::string>;

using test::TrayFixture;

const Ids kFour{"open_app", "toggle_pet", "pet_scale", "quit"};
// The entry belongs in second place, after open_app.
const Ids kFive{"open_app", "open_ask", "toggle_pet", "pet_scale", "quit"};

TEST(RefreshAskItem, FollowsTheShortcutInAndOutOfTheMenu) {
  TrayFixture t;
  t.set_up_tray();
  ASSERT_EQ(t.tray.menu->ids(), kFour);

  const struct {
    bool available;
    // Repeated values matter: a second true must not insert the entry twice, nor a second false
    // remove what is gone. The last step shows that it can come back.
    Ids menu;
  } steps[] = {{true, kFive}, {true, kFive}, {false, kFour}, {false, kFour}, {true, kFive}};
  for (const auto& step : steps) {
    t.state.ask_shortcut_available = step.available;
    ASSERT_TRUE(refresh_ask_item(t.state, AskNativeState{true, false}).ok());
    EXPECT_EQ(t.tray.menu->ids(), step.menu);
    EXPECT_EQ(t.state.ask_item_in_menu.load(), step.available);
  }
}

TEST(RefreshAskItem, RelabelsTheItemInTheSettingsLocale) {
  TrayFixture t;
  t.set_up_tray();
  t.state.ask_shortcut_available = true;
  ASSERT_TRUE(refresh_ask_item(t.state, AskNativeState{true, true}).ok());
  EXPECT_EQ(t.tray.item("open_ask")->text(), "Close Ask");

  (*t.state.settings.lock())->locale = "ja";
  ASSERT_TRUE(refresh_ask_item(t.state, AskNativeState{true, false}).ok());
  EXPECT_EQ(t.tray.item("open_ask")->text(), "質問を開く");
}

TEST(RefreshAskItem, AFailedChangeRestoresTheFlag) {
  TrayFixture t;
  t.set_up_tray();
  t.state.ask_shortcut_available = true;
  // The refusal is reported inside a successful result, as tray_error, and the flag goes back to
  // false so that a later refresh can try again.
  t.tray.menu->refuse_changes = true;
  auto refreshed = refresh_ask_item(t.state, AskNativeState{});
  ASSERT_TRUE(refreshed.ok());
  EXPECT_EQ(refreshed->tray_error, "the menu refused the insertion");
  EXPECT_FALSE(t.state.ask_item_in_menu.load());
  EXPECT_EQ(t.tray.menu->ids(), kFour);
}

TEST(RefreshAskItem, BeforeTheTrayExistsDoesNothing) {
  TrayFixture t;
  t.state.ask_shortcut_available = true;
  EXPECT_TRUE(refresh_ask_item(t.state, AskNativeState{}).ok());
  EXPECT_FALSE(t.state.ask_item_in_menu.load());
}

TEST(RefreshAskItem, APoisonedSlotIsAnError) {
  TrayFixture t;
  t.set_up_tray();
  try {
    // An exception that leaves while the guard is held poisons the lock. The refresh then fails as
    // a whole, before the flag is changed.
    auto guard = t.state.tray_menu.lock();
    throw std::runtime_error("failed inside");
  } catch (const std::runtime_error&) {
  }
  t.state.ask_shortcut_available = true;
  auto refreshed = refresh_ask_item(t.state, AskNativeState{});
  ASSERT_FALSE(refreshed.ok());
  EXPECT_EQ(refreshed.error(), core::kPoisonedLock);
  EXPECT_FALSE(t.state.ask_item_in_menu.load());
}

} // namespace
} // namespace zorlan::app::tray
