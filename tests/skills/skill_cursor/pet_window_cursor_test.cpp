// The pet window's own calls into the skill cursor: creating the window prepares the panel
// (and fails without one), and a pet page load gives the system cursor back.

#include "skills/skill_cursor/pet_window_cursor.h"
#include "skills/skill_cursor/skill_cursor_overlay.h"
#include "skills/skill_cursor/skill_cursor_pictures.h"
#include "support/fake_pointer.h"
#include "support/fake_skill_cursor_desktop.h"
#include "windows/pet_window_creation.h"
#include "windows/pet_window_fixture.h"

#include <gtest/gtest.h>

namespace zorlan::skills {
namespace {

// The pet window's hooks with the skill cursor reached as the shell reaches it.
class CursorHooks final : public windows::PetWindowHooks {
public:
  CursorHooks(SkillCursorOverlay& overlay, app::AppState& state)
      : overlay_(overlay), state_(state) {}
  void refresh_ask_native_state() override {}
  void refresh_reminder_delivery_window() override {}
  // Both cursor hooks forward to the free functions under test, so window creation in these tests
  // runs the same calls on overlay_ that the last test makes directly.
  bool prepare_pet_skill_cursor_panel() override {
    return prepare_pet_window_cursor_panel(overlay_);
  }
  core::Status set_pet_skill_cursor(const std::optional<std::string>& kind) override {
    return set_pet_window_cursor(overlay_, state_, kind);
  }
  void request_pet_geometry_snapshot_release(std::optional<std::uint64_t>) override {}

private:
  SkillCursorOverlay& overlay_;
  app::AppState& state_;
};

// The overlay runs on a fake cursor desktop and a fake pointer while the pet window comes from the
// shared window fixture. Declaration order matters: overlay_ takes the two fakes by reference, and
// cursor_hooks_ takes overlay_ and state_.
class PetWindowCursorTest : public test::PetWindowFixture, public testing::Test {
protected:
  core::Status create() {
    // The builder callback registers a fake pet window in place of a real one, at (10, 10) and
    // with the inner size the spec asks for.
    return windows::create_pet_window(
        app(), state_, cursor_hooks_, [this](const windows::PetWindowSpec& spec) {
          add_pet(10, 10, spec.inner_size.width, spec.inner_size.height, 1);
          return core::Status();
        });
  }

  app::AppState& state_ = manage(app::Settings{});
  test::FakeSkillCursorDesktop cursor_desktop_;
  test::FakePointer pointer_;
  // The visibility check answers true throughout, so a hidden pet window never suspends an install
  // here.
  SkillCursorOverlay overlay_{cursor_desktop_, pointer_, desktop_.timers(), [] { return true; }};
  CursorHooks cursor_hooks_{overlay_, state_};
};

TEST_F(PetWindowCursorTest, CreatingThePetWindowPreparesThePanelOrFails) {
  cursor_desktop_.panel_creatable = false;
  auto failed = create();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "failed to prepare macOS pet Skill cursor panel");

  // The same fixture creates again after the failure, which shows that a failed attempt does not
  // block a later one.
  cursor_desktop_.panel_creatable = true;
  ASSERT_TRUE(create().ok());
  EXPECT_TRUE(cursor_desktop_.panel);
  // Preparing builds the panel without showing it; showing is left to an install.
  EXPECT_FALSE(cursor_desktop_.is_shown);
}

TEST_F(PetWindowCursorTest, APetPageLoadRestoresTheSystemCursor) {
  ASSERT_TRUE(create().ok());
  desktop_.manual_main_thread().run_pending();
  ASSERT_TRUE(overlay_.install(wand_cursor_png(), 1.0, [](bool) {}));
  // The install goes straight to the overlay here, so the flag is set by hand; finding it false
  // later then proves that the page load cleared it.
  state_.skill_cursor_active = true;
  ASSERT_TRUE(cursor_desktop_.cursor_hidden);

  desktop_.send_event({"pet", platform::WindowPageLoadStarted{}});
  desktop_.manual_main_thread().run_pending();

  EXPECT_FALSE(state_.skill_cursor_active);
  EXPECT_FALSE(overlay_.installed());
  EXPECT_FALSE(cursor_desktop_.cursor_hidden);
  EXPECT_FALSE(cursor_desktop_.is_shown);
}

TEST_F(PetWindowCursorTest, AKindStartsAnInstallAtThePetsScale) {
  state_.settings.lock().value()->pet_scale = 0.25;
  ASSERT_TRUE(set_pet_window_cursor(overlay_, state_, "snack").ok());
  EXPECT_TRUE(overlay_.installed());
  // The snack picture is 96 pixels wide, and 96 * 0.25 gives 24.
  EXPECT_DOUBLE_EQ(cursor_desktop_.side, 24);
  // Kinds are matched by exact case, so the capital letter is enough for a refusal.
  EXPECT_EQ(set_pet_window_cursor(overlay_, state_, "Wand").error(),
            "unsupported Pet Skill cursor kind");
}

} // namespace
} // namespace zorlan::skills
