/*
 * Checks how the Ask window is presented: the refusals, the placement at the pet's stage or in the
 * centre, the overlay report that hides the pet, the showing, and the events that follow. The
 * order matters when a step fails: the overlay is reported before the presentation id goes up, and
 * the id goes up before the window is shown. The id, the pet anchor and the saved expansion frame
 * live in AskWindowState and outlast a single call. The last test covers the read-only queries and
 * their permitted callers.
 */
#include "app/settings_store.h"
#include "ask/ask_presentation.h"
#include "ask_panel_fixture.h"
#include "windows/desktop_overlays.h"

#include <functional>
#include <gtest/gtest.h>

namespace zorlan::ask {
namespace {

using platform::LogicalSize;
using platform::PhysicalPosition;
using test::AskPanelFixture;

// Several cases break more than one condition, so the error shows which check comes first:
// tutorial, caller, availability, Ask window, pet window, native state. After any of these
// refusals the id is still 0, the overlay is not reported and no event has been sent.
TEST(PresentAskWindow, RefusesInTheOrderTheChecksAreMade) {
  struct Case {
    const char* what;
    std::function<void(AskPanelFixture&)> arrange;
    const char* caller;
    std::string expected;
  };
  const Case cases[] = {
      {"the tutorial wins over the caller and availability",
       [](AskPanelFixture& f) {
         // The caller is wrong and Ask is unavailable too, so three checks could refuse here.
         f.tutorial_.step = 2;
         f.state_.ask_shortcut_available = false;
       },
       "ask", kTutorialOwnsDesktop},
      {"another window", [](AskPanelFixture& f) { f.state_.ask_shortcut_available = false; }, "ask",
       kPresentCallerRefusal},
      {"Ask unavailable",
       [](AskPanelFixture& f) {
         f.state_.ask_shortcut_available = false;
         // With the window gone as well, the answer shows that availability is checked before the
         // window is looked up.
         f.desktop_.remove_window("ask");
       },
       "main", kAskUnavailable},
      {"no Ask window",
       [](AskPanelFixture& f) {
         // Both windows are missing, and the Ask window is the one reported.
         f.desktop_.remove_window("ask");
         f.desktop_.remove_window("pet");
       },
       "main", kAskWindowNotFound},
      {"no pet window", [](AskPanelFixture& f) { f.desktop_.remove_window("pet"); }, "main",
       kPetWindowNotFound},
      {"the native state cannot be read",
       [](AskPanelFixture& f) { test::poison(f.state_.pet_renderer_readiness); }, "main",
       core::kPoisonedLock},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AskPanelFixture f;
    c.arrange(f);
    auto presented = present_ask_window(f.context(), c.caller);
    ASSERT_FALSE(presented.ok());
    EXPECT_EQ(presented.error(), c.expected);
    EXPECT_EQ(f.ask_.presentation_id.load(), 0U);
    EXPECT_FALSE(f.state_.desktop_overlays.snapshot().ask_visible);
    EXPECT_TRUE(f.sent(kPresentedEvent).empty());
  }
}

// The panel of 440 x 699 points is 880 x 1398 pixels at 2x. Its bottom-right corner goes on the
// stage's at (3000, 1800), so the top-left is (3000 - 880, 1800 - 1398) = (2120, 402).
TEST(PresentAskWindow, PlacesThePanelBesideThePetOnA2xScreen) {
  AskPanelFixture f(true);
  f.set_panel_mode(true);
  f.check_no_lock_across_window_calls();
  auto presented = present_ask_window(f.context(), "main");
  ASSERT_TRUE(presented.ok()) << presented.error();
  EXPECT_EQ(*presented, 1U);
  EXPECT_EQ(f.ask_window().position, (PhysicalPosition{2120, 402}));
  EXPECT_EQ(*f.desktop_.outer_size("ask"), (platform::PhysicalSize{880, 1398}));
  EXPECT_TRUE(f.ask_window().visible);
  EXPECT_TRUE(f.ask_window().focused);
  EXPECT_EQ(f.ask_window().level, platform::WindowLevel::on_top);
  EXPECT_EQ(f.ask_window().min_size, (LogicalSize{390, 609}));
  const auto anchor = f.anchor();
  ASSERT_TRUE(anchor.has_value());
  // The stage is 292 points wide, 584 pixels at 2x, which puts its top-left at (3000 - 584, 1800 -
  // 584).
  EXPECT_EQ(anchor->stage_corner, (PhysicalPosition{2416, 1216}));
  EXPECT_EQ(anchor->panel_right, 3000);
  EXPECT_EQ(anchor->panel_bottom, 1800);
  EXPECT_TRUE(f.state_.desktop_overlays.snapshot().ask_visible);
  EXPECT_FALSE(f.pet_window().visible) << "the Ask overlay hides the pet";
  using Sent = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(f.sent(kPresentedEvent), (Sent{{"", R"({"presentationId":1,"version":1})"}}));
  const auto native = f.sent("ask://native-state-changed");
  ASSERT_FALSE(native.empty());
  // The last event is the one that counts: by then the overlay has hidden the pet, so petReady is
  // false although the pet was drawn.
  EXPECT_EQ(native.back(), (std::pair<std::string, std::string>{
                               "main", R"({"petReady":false,"askVisible":true})"}));
}

// The old anchor is planted to show that it gets cleared when there is no pet to anchor to. The
// position is (1920 - 390) / 2 = 765 and (1040 - 233) / 2 = 403, with the half dropped.
TEST(PresentAskWindow, WithoutADrawnPetCentresThePanelAtItsOpeningSize) {
  AskPanelFixture f;
  (*f.state_.pet_renderer_readiness.lock())->presented.reset();
  **f.ask_.pet_anchor.lock() = AskPetAnchor{{1, 2}, 3, 4};
  ASSERT_TRUE(present_ask_window(f.context(), "main").ok());
  // Bar mode: 390 x 233 in the middle of the 1920 x 1040 work area.
  EXPECT_EQ(f.ask_window().size, (LogicalSize{390, 233}));
  EXPECT_EQ(f.ask_window().position, (PhysicalPosition{765, 403}));
  EXPECT_FALSE(f.anchor().has_value());
}

TEST(PresentAskWindow, ASecondPresentationOnlyFocusesTheVisiblePanel) {
  AskPanelFixture f;
  ASSERT_EQ(*present_ask_window(f.context(), "main"), 1U);
  f.ask_window().focused = false;
  // Marks the end of the first presentation's changes, so that only what the second one adds is
  // compared.
  const std::size_t changes = f.desktop_.changes().size();
  ASSERT_EQ(*present_ask_window(f.context(), "main"), 1U);
  const auto after = f.desktop_.changes();
  EXPECT_EQ(
      std::vector<std::string>(after.begin() + static_cast<std::ptrdiff_t>(changes), after.end()),
      std::vector<std::string>{"show_and_focus ask"})
      << "no move, no resize, no level";
  EXPECT_TRUE(f.ask_window().focused);
  EXPECT_EQ(f.sent(kPresentedEvent).size(), 1U);
  // The page is asked to focus its composer under the same id, since no new presentation began.
  EXPECT_EQ(f.sent(kComposerFocusRequestedEvent),
            (std::vector<std::pair<std::string, std::string>>{
                {"", R"({"presentationId":1,"version":1})"}}));
}

// The poisoned writer makes the overlay report fail, which happens before the id is raised and
// before the window is shown.
TEST(PresentAskWindow, AFailedOverlayReportLeavesThePanelHiddenAndTheIdUnchanged) {
  AskPanelFixture f;
  test::poison(f.state_.pet_visibility_writer);
  auto presented = present_ask_window(f.context(), "main");
  ASSERT_FALSE(presented.ok());
  EXPECT_EQ(presented.error(), windows::kOverlayWriterPoisoned);
  EXPECT_FALSE(f.ask_window().visible);
  EXPECT_EQ(f.ask_.presentation_id.load(), 0U);
  EXPECT_FALSE(f.state_.desktop_overlays.snapshot().ask_visible) << "reported hidden again";
}

// By the time the show fails, the id has gone up and is not taken back. The show's error is
// answered even when hiding fails too. The overlay report is withdrawn only if the hide worked,
// because otherwise the panel may still be on the screen.
TEST(PresentAskWindow, AFailedShowHidesThePanelAgainButKeepsTheNewId) {
  for (const bool hide_fails : {false, true}) {
    SCOPED_TRACE(hide_fails);
    AskPanelFixture f;
    f.ask_window().show_error = "cannot map";
    if (hide_fails) {
      f.ask_window().hide_error = "cannot unmap";
    }
    auto presented = present_ask_window(f.context(), "main");
    ASSERT_FALSE(presented.ok());
    EXPECT_EQ(presented.error(), "cannot map");
    EXPECT_EQ(f.ask_.presentation_id.load(), 1U);
    EXPECT_TRUE(f.sent(kPresentedEvent).empty());
    // A panel that could not be hidden stays reported as shown.
    EXPECT_EQ(f.state_.desktop_overlays.snapshot().ask_visible, hide_fails);
  }
}

// The saved frame and the raised level stand for a window left expanded. Presenting drops the
// frame, lowers the level and works out a new position instead of going back to (7, 7).
TEST(PresentAskWindow, EndsAnExpansionWithoutRestoringItsFrame) {
  AskPanelFixture f;
  **f.ask_.expand_restore.lock() = AskExpandRestore{{7, 7}, {500, 500}};
  f.ask_window().level = platform::WindowLevel::raised_on_top;
  ASSERT_TRUE(present_ask_window(f.context(), "main").ok());
  EXPECT_FALSE(f.saved_frame().has_value());
  EXPECT_EQ(f.ask_window().level, platform::WindowLevel::on_top);
  EXPECT_NE(f.ask_window().position, (PhysicalPosition{7, 7}));
}

// The id and the mode are answered to both main and ask, but visibility to main and not to ask.
TEST(AskQueries, AnswerTheirCallersOnly) {
  AskPanelFixture f;
  EXPECT_EQ(*get_ask_window_presentation_id(f.context(), "main"), 0U);
  EXPECT_EQ(*get_ask_window_presentation_id(f.context(), "ask"), 0U);
  EXPECT_EQ(get_ask_window_presentation_id(f.context(), "pet").error(),
            kPresentationIdCallerRefusal);
  EXPECT_EQ(*get_ask_panel_mode(f.context(), "ask"), "bar");
  f.set_panel_mode(true);
  EXPECT_EQ(*get_ask_panel_mode(f.context(), "main"), "panel");
  EXPECT_EQ(get_ask_panel_mode(f.context(), "pet").error(), kPanelModeCallerRefusal);
  EXPECT_FALSE(*is_ask_window_visible(f.context(), "main"));
  EXPECT_EQ(is_ask_window_visible(f.context(), "ask").error(), kVisibilityCallerRefusal);
  // A missing Ask window is answered as not visible, not as an error.
  f.desktop_.remove_window("ask");
  EXPECT_FALSE(*is_ask_window_visible(f.context(), "main"));
}

} // namespace
} // namespace zorlan::ask
