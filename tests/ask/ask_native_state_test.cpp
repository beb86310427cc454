/*
 * Checks refresh_ask_native_state, which tells the main window whether the pet is ready and Ask is
 * visible, and brings the tray's Ask item in line with the shortcut's availability and the locale.
 * The tests arrange windows, state or failing fakes, refresh, and compare the event, the menu
 * order and the label. ask_item_in_menu remembers between refreshes whether the item was inserted,
 * which lets a refresh skip a change already made or retry one that failed.
 */
#include "ask/ask_native_state.h"
#include "ask_fixture.h"
#include "windows/state_helpers.h"

#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace zorlan::ask {
namespace {

using Ids = std::vector<std::string>;
using test::AskFixture;

// Compared element by element, so the order counts too: open_ask belongs in second place.
const Ids kFour{"open_app", "toggle_pet", "pet_scale", "quit"};
const Ids kFive{"open_app", "open_ask", "toggle_pet", "pet_scale", "quit"};

// petReady needs a pet window that is both visible and presented, and a missing Ask window counts
// as not visible. The menu follows availability alone, while the label says Close only when Ask is
// both visible and available.
TEST(AskNativeState, OneRefreshPerStateOfTheWindowsTrayAndSettings) {
  const struct Case {
    const char* name;
    bool pet_visible;
    bool presented;
    bool ask_window; // exists
    bool ask_visible;
    bool available;
    const char* locale;
    bool poison_settings;
    const char* payload;
    // The fixture's menu starts without the Ask item, so a list of five means that this refresh
    // inserted it.
    Ids menu;
    const char* label;
  } cases[] = {
      {"never available: only retitled", true, true, true, false, false, "en", false,
       R"({"petReady":true,"askVisible":false})", kFour, "Open Ask"},
      {"available and visible", true, true, true, true, true, "en", false,
       R"({"petReady":true,"askVisible":true})", kFive, "Close Ask"},
      {"visible but unavailable", true, true, true, true, false, "en", false,
       R"({"petReady":true,"askVisible":true})", kFour, "Open Ask"},
      {"pet visible, nothing presented yet", true, false, true, false, true, "en", false,
       R"({"petReady":false,"askVisible":false})", kFive, "Open Ask"},
      {"pet presented but hidden", false, true, true, false, true, "en", false,
       R"({"petReady":false,"askVisible":false})", kFive, "Open Ask"},
      {"no Ask window", true, true, false, false, true, "en", false,
       R"({"petReady":true,"askVisible":false})", kFive, "Open Ask"},
      {"settings poisoned: English", true, true, true, true, true, "ja", true,
       R"({"petReady":true,"askVisible":true})", kFive, "Close Ask"},
      {"ja", true, true, true, true, true, "ja", false, R"({"petReady":true,"askVisible":true})",
       kFive, "質問を閉じる"},
      {"ko", true, true, true, false, true, "ko", false, R"({"petReady":true,"askVisible":false})",
       kFive, "Ask 열기"},
      // Spanish is not released yet, so its display locale is English.
      {"es", true, true, true, true, true, "es", false, R"({"petReady":true,"askVisible":true})",
       kFive, "Close Ask"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AskFixture f;
    f.desktop().window("pet").visible = c.pet_visible;
    if (c.presented) {
      f.mark_presented();
    }
    if (c.ask_window) {
      f.desktop().window("ask").visible = c.ask_visible;
    } else {
      f.desktop().remove_window("ask");
    }
    (*f.state().settings.lock())->locale = c.locale;
    f.state().ask_shortcut_available = c.available;
    // No window call runs with a lock of the state held (a poisoned lock cannot be checked).
    if (c.poison_settings) {
      // The locale is written before the poisoning. The label falls back to English instead of
      // "ja", and the refresh still succeeds.
      test::poison(f.state().settings);
    } else {
      f.desktop().on_call = [&f](std::string_view call) {
        EXPECT_TRUE(test::state_locks_free(f.state())) << call;
      };
    }

    auto refreshed = refresh_ask_native_state(f.app(), f.state());
    ASSERT_TRUE(refreshed.ok()) << refreshed.error();
    // Exactly one event, although the label and the menu may both change in the same refresh.
    EXPECT_EQ(f.native_states(), std::vector<std::string>{c.payload});
    EXPECT_EQ(f.menu().ids(), c.menu);
    EXPECT_EQ(f.state().ask_item_in_menu.load(), c.available);
    EXPECT_EQ(f.ask_item().text(), c.label);
  }
}

// Three refreshes insert the item, leave it alone and remove it.
TEST(AskNativeState, TheItemGoesInSecondAndOutAgainOncePerChange) {
  AskFixture f;
  f.state().ask_shortcut_available = true;
  ASSERT_TRUE(refresh_ask_native_state(f.app(), f.state()).ok());
  EXPECT_EQ(f.menu().ids(), kFive);

  // The same value again must leave the menu alone: a menu that refuses every change shows it.
  f.menu().refuse_changes = true;
  ASSERT_TRUE(refresh_ask_native_state(f.app(), f.state()).ok());
  EXPECT_EQ(f.menu().ids(), kFive);

  // Removal is a menu change as well, so the refusal has to be lifted first.
  f.menu().refuse_changes = false;
  f.state().ask_shortcut_available = false;
  ASSERT_TRUE(refresh_ask_native_state(f.app(), f.state()).ok());
  EXPECT_EQ(f.menu().ids(), kFour);
  EXPECT_FALSE(f.state().ask_item_in_menu.load());
  // The event goes out on every refresh, including the middle one that had nothing to change in
  // the menu.
  EXPECT_EQ(f.native_states().size(), 3U);
}

// One tray step fails at a time. Either way the item stays out of the menu and the flag stays
// false to match, which is what makes the next refresh try the insertion again. A refused text
// therefore also holds back the insertion.
TEST(AskNativeState, ATrayFailureStillEmitsKeepsTheFlagTrueAndIsRetried) {
  for (const char* failing : {"text", "insert"}) {
    SCOPED_TRACE(failing);
    AskFixture f;
    f.state().ask_shortcut_available = true;
    const bool text = std::string_view(failing) == "text";
    f.ask_item().refuse_text = text;
    f.menu().refuse_changes = !text;

    auto refreshed = refresh_ask_native_state(f.app(), f.state());
    ASSERT_FALSE(refreshed.ok());
    EXPECT_EQ(refreshed.error(),
              text ? "the desktop refused the text" : "the menu refused the insertion");
    EXPECT_EQ(f.native_states().size(), 1U);
    EXPECT_EQ(f.menu().ids(), kFour);
    EXPECT_FALSE(f.state().ask_item_in_menu.load());

    f.ask_item().refuse_text = false;
    f.menu().refuse_changes = false;
    ASSERT_TRUE(refresh_ask_native_state(f.app(), f.state()).ok());
    EXPECT_EQ(f.menu().ids(), kFive);
    EXPECT_TRUE(f.state().ask_item_in_menu.load());
  }
}

// First only the emit fails: the tray work is still done and the emit's error is answered. Then
// the removal is refused as well, and the tray's error is the one that comes back.
TEST(AskNativeState, TheTrayErrorComesBeforeTheEmitError) {
  AskFixture f;
  f.state().ask_shortcut_available = true;
  f.emitter().fail_emits_to_windows("the page is gone");
  auto refreshed = refresh_ask_native_state(f.app(), f.state());
  ASSERT_FALSE(refreshed.ok());
  EXPECT_EQ(refreshed.error(), "the page is gone");
  EXPECT_EQ(f.menu().ids(), kFive);

  f.state().ask_shortcut_available = false;
  f.menu().refuse_changes = true;
  refreshed = refresh_ask_native_state(f.app(), f.state());
  ASSERT_FALSE(refreshed.ok());
  EXPECT_EQ(refreshed.error(), "the menu refused the removal");
}

// Unlike a tray that refuses a change, a poisoned lock stops the refresh before the event. Ask is
// made available, so a refresh that went on would have shown in the menu.
TEST(AskNativeState, FailuresBeforeTheTrayTouchNothingAndEmitNothing) {
  const struct Case {
    const char* name;
    // The arranging lambdas capture nothing, so they convert to a plain function pointer.
    void (*arrange)(AskFixture&);
    const char* error;
  } cases[] = {
      {"readiness poisoned", [](AskFixture& f) { test::poison(f.state().pet_renderer_readiness); },
       core::kPoisonedLock},
      {"menu slot poisoned", [](AskFixture& f) { test::poison(f.state().tray_menu); },
       core::kPoisonedLock},
      {"item slot poisoned", [](AskFixture& f) { test::poison(f.state().ask_item); },
       core::kPoisonedLock},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AskFixture f;
    c.arrange(f);
    f.state().ask_shortcut_available = true;
    auto refreshed = refresh_ask_native_state(f.app(), f.state());
    ASSERT_FALSE(refreshed.ok());
    EXPECT_EQ(refreshed.error(), c.error);
    EXPECT_TRUE(f.native_states().empty());
    EXPECT_EQ(f.menu().ids(), kFour);
    EXPECT_EQ(f.ask_item().text(), "Open Ask");
  }
}

// The worker refreshes while this thread plays the desktop's main thread. If the worker waited for
// a window call with a state lock held, a main thread wanting that lock would deadlock, so the
// locks are checked at the hop.
TEST(AskNativeState, RefreshesFromAnotherThreadHopToTheDesktopWithNoLockHeld) {
  AskFixture f;
  f.mark_presented();
  core::ManualMainThread gui;
  f.desktop().run_calls_on(gui);
  f.desktop().on_hop = [&f](std::string_view call) {
    EXPECT_TRUE(test::state_locks_free(f.state())) << call;
  };
  // Written by the worker and read here only after the join, so it needs no lock of its own.
  core::Status refreshed;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    refreshed = refresh_ask_native_state(f.app(), f.state());
    done = true;
  });
  // The worker's window calls wait for this thread, the desktop's main thread, to run them.
  while (!done) {
    // Joining straight away would hang, since the worker cannot finish until its window calls have
    // been run here.
    gui.run_pending();
    std::this_thread::yield();
  }
  worker.join();
  // gui is declared after the fixture and so destroyed before it; the desktop has to stop using it
  // first.
  f.desktop().stop_running_calls_on_gui();
  EXPECT_TRUE(refreshed.ok());
  EXPECT_EQ(f.native_states(), std::vector<std::string>{R"({"petReady":true,"askVisible":false})"});
}

} // namespace
} // namespace zorlan::ask
