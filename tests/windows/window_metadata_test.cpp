// The panel windows' native titles, and the store of the main window's place.

#include "app/settings_json.h"
#include "state_helpers.h"
#include "support/app_fixture.h"
#include "windows/window_metadata.h"

#include <gtest/gtest.h>

namespace zorlan::windows {
namespace {
namespace fs = std::filesystem;
using app::MainWindowPosition;

// Each locale gets a fresh fixture, so the recorded changes belong to one call of
// update_native_window_titles.
TEST(NativeWindowTitles, RetitleTheWindowsThatExistInTheDisplayLocale) {
  struct Case {
    const char* locale;
    const char* pet;
    const char* ask;
  };
  const Case cases[] = {
      {"ja", "Corvelleのペット", "質問"},
      {"ko-KR", "Corvelle 반려동물", "질문하기"},
      {"es", "Corvelle Pet", "Ask"}, // not released: shown in the default locale
      {"en", "Corvelle Pet", "Ask"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    test::AppFixture f;
    app::Settings settings;
    settings.locale = c.locale;
    app::AppState& state = f.manage(settings);
    // No reminder window yet; the main window is never retitled here.
    for (const char* label : {"main", "pet", "ask", "assistant-tutorial"}) {
      test::FakeWindow window;
      window.title = "old";
      f.desktop_.add_window(label, window);
    }
    update_native_window_titles(f.app(), state);
    EXPECT_EQ(f.desktop_.window("pet").title, c.pet);
    EXPECT_EQ(f.desktop_.window("ask").title, c.ask);
    EXPECT_EQ(f.desktop_.window("main").title, "old");
    // Four windows exist and main keeps its title, which leaves one change each for pet, ask and
    // assistant-tutorial. The absent reminder window must be passed over without an attempt to
    // title it.
    EXPECT_EQ(f.desktop_.changes().size(), 3U);
    for (const std::string& change : f.desktop_.changes()) {
      EXPECT_EQ(change.find("reminder"), std::string::npos) << change;
    }
  }
}

// The stored locale is Japanese so that the fallback shows: an English title can only mean that
// the locale was not taken from the settings. The poisoned lock does not stop the retitling
// itself.
TEST(NativeWindowTitles, APoisonedSettingsLockTitlesInTheDefaultLocale) {
  test::AppFixture f;
  app::Settings settings;
  settings.locale = "ja";
  app::AppState& state = f.manage(settings);
  f.desktop_.add_window("reminder");
  test::poison(state.settings);
  update_native_window_titles(f.app(), state);
  EXPECT_EQ(f.desktop_.window("reminder").title, "Corvelle Reminder");
}

class WindowMetadata : public testing::Test {
protected:
  // The epoch of 7 is what the requests below must carry to count as current; the place (10, 20)
  // differs from every requested one, so a save is visible.
  WindowMetadata() {
    app::Settings settings;
    settings.main_window_position = MainWindowPosition{10, 20};
    state_ = &f_.manage(settings);
    state_->window_epoch = 7;
  }
  std::optional<MainWindowPosition> stored() {
    return (*state_->settings.lock())->main_window_position;
  }
  // Reads the place from disk, where stored() reads it from memory. An empty answer means either
  // no file or a file without a place.
  std::optional<MainWindowPosition> in_file() {
    if (!fs::exists(f_.settings_file())) {
      return std::nullopt;
    }
    return app::parse_settings(test::read_text(f_.settings_file()))->main_window_position;
  }

  test::AppFixture f_;
  app::AppState* state_ = nullptr;
};

// The cases share one state and depend on their order. The first saves (300, -40); the second is
// unchanged only because of that, and the last two ask for (500, 600) and must leave the first
// place standing.
TEST_F(WindowMetadata, StoresANewPlaceOnceUnderTheCurrentGeneration) {
  struct Case {
    const char* name;
    WindowMetadataRequest request;
    bool recovery_active;
    WindowMetadataOutcome outcome;
    std::optional<MainWindowPosition> stored;
  };
  const Case cases[] = {
      {"a new place",
       {300, -40, 7},
       false,
       WindowMetadataOutcome::Saved,
       MainWindowPosition{300, -40}},
      {"the same place again",
       {300, -40, 7},
       false,
       WindowMetadataOutcome::Unchanged,
       std::nullopt},
      {"an old generation", {500, 600, 6}, false, WindowMetadataOutcome::Unchanged, std::nullopt},
      {"during a display recovery",
       {500, 600, 7},
       true,
       WindowMetadataOutcome::DeferredByRecovery,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With the file gone before each case, finding one afterwards proves that this very request
    // wrote it.
    fs::remove(f_.settings_file());
    (*state_->display_recovery.lock())->active = c.recovery_active;
    auto outcome = update_window_metadata(f_.app(), *state_, c.request);
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    EXPECT_EQ(*outcome, c.outcome);
    EXPECT_EQ(in_file(), c.stored) << "written only when saved";
    EXPECT_EQ(stored(), (MainWindowPosition{300, -40}));
  }
  // Saving a place is silent: no event goes out and the tray is not touched.
  EXPECT_TRUE(test::window_locks_free(*state_));
  EXPECT_TRUE(f_.emitter_.events().empty());
  EXPECT_EQ(f_.tray_.calls, 0);
}

TEST_F(WindowMetadata, AFailedWriteKeepsTheStoredPlace) {
  // This turns the settings path itself into a directory with something in it, so no file can be
  // written there. The request is current and its place is new, so it gets as far as the write.
  // Memory must then keep (10, 20), or it would run ahead of the disk.
  fs::create_directories(f_.settings_file() / "in-the-way");
  auto failed = update_window_metadata(f_.app(), *state_, {300, 400, 7});
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(stored(), (MainWindowPosition{10, 20}));
  EXPECT_TRUE(test::window_locks_free(*state_));
}

// The update needs all three locks, and any one of them poisoned must refuse it before the file is
// written. A new fixture each round keeps the poisoning to a single lock.
TEST(WindowMetadataLocks, APoisonedLockFailsWithoutWriting) {
  for (int which = 0; which < 3; ++which) {
    SCOPED_TRACE(which);
    test::AppFixture f;
    app::AppState& state = f.manage(app::Settings{});
    if (which == 0) {
      test::poison(state.state_writer);
    } else if (which == 1) {
      test::poison(state.display_recovery);
    } else {
      test::poison(state.settings);
    }
    auto refused = update_window_metadata(f.app(), state, {1, 2, 0});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), core::kPoisonedLock);
    EXPECT_FALSE(fs::exists(f.settings_file()));
  }
}

} // namespace
} // namespace zorlan::windows
