/*
 * Follows the Ask panel from presentation to close and through recovery after a display change.
 * Presenting gives out an id, hides the pet and keeps an anchor that ties the pet to the panel;
 * closing needs the current id, saves what the user changed, hides the panel and brings the pet
 * back. Expanding keeps the earlier frame for the close to measure. The tests move and size the
 * windows directly, as a user would, and call run_pending where an effect is queued for the main
 * thread.
 */
#include "app/settings_json.h"
#include "app/settings_store.h"
#include "ask/ask_close.h"
#include "ask/ask_frame.h"
#include "ask/ask_panel_mode.h"
#include "ask/ask_presentation.h"
#include "ask/ask_reanchor.h"
#include "ask_panel_fixture.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace zorlan::ask {
namespace {

using platform::LogicalSize;
using platform::PhysicalPosition;
using test::AskPanelFixture;

// Ids count up from 1 in a fresh fixture, so the 0 returned after a failure cannot be mistaken for
// a presentation.
std::uint64_t present(AskPanelFixture& f) {
  auto id = present_ask_window(f.context(), "main");
  EXPECT_TRUE(id.ok()) << id.error();
  return id ? *id : 0;
}

// Returns a copy, so settings taken before a second close can be compared with those after it.
app::Settings stored(AskPanelFixture& f) {
  return *app::current_settings(f.state_);
}

// An id that is not current is no error: the call succeeds with false and leaves the panel open,
// whether the id is older (1), not yet given out (3) or 0. A caller other than main or ask gets an
// error instead.
TEST(CompleteAskClose, OnlyTheCurrentIdClosesThePanel) {
  AskPanelFixture f;
  EXPECT_EQ(*complete_ask_close(f.context(), "ask", 0), false) << "before any presentation";
  ASSERT_EQ(present(f), 1U);
  ASSERT_TRUE(complete_ask_close(f.context(), "main", 1).ok());
  ASSERT_EQ(present(f), 2U);
  for (const std::uint64_t stale : {0ULL, 1ULL, 3ULL}) {
    SCOPED_TRACE(stale);
    EXPECT_EQ(*complete_ask_close(f.context(), "ask", stale), false);
    EXPECT_TRUE(f.ask_window().visible);
    EXPECT_TRUE(f.state_.desktop_overlays.snapshot().ask_visible);
  }
  EXPECT_EQ(complete_ask_close(f.context(), "pet", 2).error(), kCompleteCloseCallerRefusal);
  EXPECT_TRUE(f.ask_window().visible);
}

TEST(CompleteAskClose, HidesThePanelAndBringsThePetBack) {
  AskPanelFixture f;
  const std::uint64_t id = present(f);
  ASSERT_FALSE(f.pet_window().visible);
  EXPECT_EQ(*complete_ask_close(f.context(), "ask", id), true);
  // The close leaves part of its work in the main thread's queue, so the queue is run before the
  // windows are checked.
  f.desktop_.manual_main_thread().run_pending();
  EXPECT_FALSE(f.ask_window().visible);
  EXPECT_FALSE(f.state_.desktop_overlays.snapshot().ask_visible);
  EXPECT_TRUE(f.pet_window().visible);
  EXPECT_EQ(f.ask_.presentation_id.load(), id) << "the id is not consumed";
}

TEST(CompleteAskClose, RemembersThePanelSizeInPanelModeOnly) {
  struct Case {
    LogicalSize size; // at 2x
    std::optional<app::AskPanelSize> expected;
  };
  // The saved height is 129 less than the window's: 700 gives 571. 350 x 550 would give 350 x 421
  // and is raised to 390 x 480. 440 x 699 is the size a panel has with nothing saved, so it is
  // stored as no size at all.
  const Case cases[] = {
      {{440, 699}, std::nullopt},
      {{500, 700}, app::AskPanelSize{500, 571}},
      {{350, 550}, app::AskPanelSize{390, 480}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size.width);
    AskPanelFixture f(true);
    // The 1 x 1 size put in below matches no row, so a close that wrote nothing would fail even
    // where no size is expected.
    f.set_panel_mode(true);
    (*f.state_.settings.lock())->ask_panel_size = app::AskPanelSize{1, 1};
    const std::uint64_t id = present(f);
    // Changed only after presenting, so the close measures this size and not the one the panel was
    // opened with.
    f.ask_window().size = c.size;
    ASSERT_TRUE(*complete_ask_close(f.context(), "ask", id));
    EXPECT_EQ(stored(f).ask_panel_size, c.expected);
    // Read back from disk as well, since the close has to save the size and not just keep it in
    // memory.
    EXPECT_EQ(app::parse_settings(test::read_text(f.settings_file()))->ask_panel_size, c.expected);
    EXPECT_TRUE(f.sent(app::kSettingsChangedEvent).empty());
  }
  AskPanelFixture bar;
  (*bar.state_.settings.lock())->ask_panel_size = app::AskPanelSize{1, 1};
  const std::uint64_t id = present(bar);
  bar.ask_window().size = {600, 300};
  ASSERT_TRUE(*complete_ask_close(bar.context(), "ask", id));
  EXPECT_EQ(stored(bar).ask_panel_size, (app::AskPanelSize{1, 1})) << "bar mode never writes it";
}

// A shift of one pixel is treated as no move. At -2 the stage goes from (500, 388) to (498, 388)
// and the pet's window from (500, 300) to (498, 300): what is saved is the stage, which lies 88
// below the window's top.
TEST(CompleteAskClose, CarriesThePetWhenThePanelMovedMoreThanOnePixel) {
  struct Case {
    std::int32_t dx;
    std::optional<PhysicalPosition> pet_stage; // the saved petPosition afterwards
  };
  // The pet's stage is at (500, 388) when the panel is presented.
  const Case cases[] = {{0, std::nullopt},
                        {-1, std::nullopt},
                        {-2, PhysicalPosition{498, 388}},
                        {-50, PhysicalPosition{450, 388}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dx);
    AskPanelFixture f;
    const std::uint64_t id = present(f);
    f.check_no_lock_across_window_calls();
    f.ask_window().position.x += c.dx;
    ASSERT_TRUE(*complete_ask_close(f.context(), "ask", id));
    const auto saved = stored(f).pet_position;
    if (!c.pet_stage) {
      EXPECT_FALSE(saved.has_value());
      EXPECT_EQ(f.pet_window().position, (PhysicalPosition{500, 300}));
    } else {
      ASSERT_TRUE(saved.has_value());
      EXPECT_EQ((PhysicalPosition{saved->x, saved->y}), *c.pet_stage);
      EXPECT_EQ(f.pet_window().position, (PhysicalPosition{c.pet_stage->x, 300}));
    }
    // The anchor is used up by the close even when the pet was not carried.
    EXPECT_FALSE(f.anchor().has_value());
  }
}

// The panel moved 80 pixels, far more than the carrying threshold, yet an active recovery holds
// the pet back: a shift at that time need not be the user's. Unlike after an ordinary close, the
// anchor is still there.
TEST(CompleteAskClose, DuringADisplayRecoveryThePetStaysAndTheAnchorIsKept) {
  AskPanelFixture f;
  const std::uint64_t id = present(f);
  f.ask_window().position.x -= 80;
  (*f.state_.display_recovery.lock())->active = true;
  ASSERT_TRUE(*complete_ask_close(f.context(), "ask", id));
  EXPECT_EQ(f.pet_window().position, (PhysicalPosition{500, 300}));
  EXPECT_TRUE(f.anchor().has_value());
  EXPECT_FALSE(f.ask_window().visible);
}

// Without the frame kept from before the expansion, the close would measure the expanded window,
// which sits at (0, 0), and would save its size and carry the pet by its corner.
TEST(CompleteAskClose, AnExpandedPanelClosesWithItsFrameFromBeforeTheExpansion) {
  AskPanelFixture f;
  f.set_panel_mode(true);
  const std::uint64_t id = present(f);
  f.ask_window().size = {500, 700};
  // The right edge moves by -100 + (500 - 440) = -40 and the bottom edge by 700 - 699 = 1. This
  // takes the pet's stage from (500, 388) to (460, 389).
  f.ask_window().position.x -= 100;
  ASSERT_TRUE(set_ask_window_expanded(f.context(), "ask", true).ok());
  ASSERT_EQ(f.ask_window().position, (PhysicalPosition{0, 0}));
  ASSERT_TRUE(*complete_ask_close(f.context(), "ask", id));
  EXPECT_EQ(stored(f).ask_panel_size, (app::AskPanelSize{500, 571}));
  // The corner before the expansion moved by (-40, 1) from where it was anchored.
  const auto pet = stored(f).pet_position;
  ASSERT_TRUE(pet.has_value());
  EXPECT_EQ((PhysicalPosition{pet->x, pet->y}), (PhysicalPosition{460, 389}));
}

TEST(CompleteAskClose, TheSameIdAgainClosesAgainAndChangesNothingMore) {
  AskPanelFixture f;
  f.set_panel_mode(true);
  const std::uint64_t id = present(f);
  f.ask_window().size = {500, 700};
  f.ask_window().position.x -= 30;
  ASSERT_TRUE(*complete_ask_close(f.context(), "ask", id));
  const app::Settings after_first = stored(f);
  const PhysicalPosition pet = f.pet_window().position;
  // Far beyond the one-pixel threshold, so an anchor left over from the first close would show up
  // as a moved pet.
  f.ask_window().position.x -= 300;
  EXPECT_TRUE(*complete_ask_close(f.context(), "ask", id));
  EXPECT_EQ(stored(f), after_first);
  EXPECT_EQ(f.pet_window().position, pet) << "no anchor is left to carry the pet by";
}

// The overlay state has to agree with the screen: a panel that could not be hidden is still
// reported as visible, and the window's own error text is the answer.
TEST(CompleteAskClose, AFailedHideKeepsTheOverlayReportedAndFails) {
  AskPanelFixture f;
  const std::uint64_t id = present(f);
  f.ask_window().hide_error = "cannot unmap";
  auto closed = complete_ask_close(f.context(), "ask", id);
  ASSERT_FALSE(closed.ok());
  EXPECT_EQ(closed.error(), "cannot unmap");
  EXPECT_TRUE(f.state_.desktop_overlays.snapshot().ask_visible);
}

// A request closes nothing by itself. It sends the visible panel's page an event with the current
// presentation id, which is the id complete_ask_close needs, and answers false without an event
// when no panel is showing.
TEST(RequestAskClose, AsksTheVisiblePanelsPageOnly) {
  AskPanelFixture f;
  EXPECT_EQ(request_ask_close(f.context(), "ask").error(), kRequestCloseCallerRefusal);
  EXPECT_FALSE(*request_ask_close(f.context(), "main"));
  ASSERT_EQ(present(f), 1U);
  ASSERT_TRUE(complete_ask_close(f.context(), "ask", 1).ok());
  EXPECT_FALSE(*request_ask_close(f.context(), "main")) << "hidden again";
  EXPECT_TRUE(f.sent(kCloseRequestedEvent).empty());
  ASSERT_EQ(present(f), 2U);
  EXPECT_TRUE(*request_ask_close(f.context(), "main"));
  EXPECT_EQ(f.sent(kCloseRequestedEvent), (std::vector<std::pair<std::string, std::string>>{
                                              {"ask", R"({"presentationId":2,"version":1})"}}));
  EXPECT_TRUE(f.ask_window().visible);
}

TEST(ReassertAskWindow, PushesAPanelPartlyOffTheDesktopBackInside) {
  AskPanelFixture f;
  present(f);
  f.ask_window().position = {1800, 900};
  // Each axis is pulled in just far enough for the whole panel to fit: x to 1920 - 390 = 1530 and
  // y to 1040 - 233 = 807.
  reassert_ask_window_after_display_recovery(f.context());
  // The 390 x 233 bar inside the 1920 x 1040 work area.
  EXPECT_EQ(f.ask_window().position, (PhysicalPosition{1530, 807}));
  // Lowered by hand before the queue runs, so that the raise checked below can only come from the
  // queued work.
  f.ask_window().level = platform::WindowLevel::normal;
  f.desktop_.manual_main_thread().run_pending();
  EXPECT_EQ(f.ask_window().level, platform::WindowLevel::on_top) << "raised again afterwards";
  EXPECT_TRUE(f.anchor().has_value()) << "the anchor is the close's";
}

// With no part on a work area there is no nearest place to push the panel to, so it starts afresh:
// the saved frame is dropped, the size goes back to 440 x 699, and it is centred at (1920 - 440) /
// 2 = 740 and (1040 - 699) / 2 = 170.5, cut to 170.
TEST(ReassertAskWindow, BringsAPanelOnNoWorkAreaBackCentredAndUnexpanded) {
  AskPanelFixture f;
  f.set_panel_mode(true);
  present(f);
  ASSERT_TRUE(set_ask_window_expanded(f.context(), "ask", true).ok());
  f.ask_window().position = {5000, 5000};
  reassert_ask_window_after_display_recovery(f.context());
  EXPECT_FALSE(f.saved_frame().has_value());
  EXPECT_EQ(f.ask_window().level, platform::WindowLevel::on_top);
  EXPECT_EQ(f.ask_window().size, (LogicalSize{440, 699}));
  EXPECT_EQ(f.ask_window().position, (PhysicalPosition{740, 170}));
}

// The page's expand toggle follows an expansion native code ends: a fresh presentation and a
// recentring after display recovery tell the Ask window; a panel not expanded hears nothing.
TEST(AskExpansionEnd, EachEndTheUserDidNotAskForIsToldAndTheQueryFollows) {
  AskPanelFixture f;
  f.set_panel_mode(true);
  const std::uint64_t first = present(f);
  EXPECT_EQ(*get_ask_window_expanded(f.context(), "ask"), false);
  EXPECT_EQ(get_ask_window_expanded(f.context(), "main").error(), kExpandCallerRefusal);
  ASSERT_TRUE(set_ask_window_expanded(f.context(), "ask", true).ok());
  EXPECT_EQ(*get_ask_window_expanded(f.context(), "ask"), true);
  ASSERT_TRUE(complete_ask_close(f.context(), "ask", first).ok());
  present(f);
  EXPECT_EQ(*get_ask_window_expanded(f.context(), "ask"), false);
  // One event, although both a close and a new presentation followed the expansion.
  const std::vector<std::pair<std::string, std::string>> once = {{"ask", "null"}};
  EXPECT_EQ(f.sent(kExpansionEndedEvent), once);

  ASSERT_TRUE(set_ask_window_expanded(f.context(), "ask", true).ok());
  f.ask_window().position = {5000, 5000};
  reassert_ask_window_after_display_recovery(f.context());
  EXPECT_EQ(*get_ask_window_expanded(f.context(), "ask"), false);
  const std::vector<std::pair<std::string, std::string>> twice = {{"ask", "null"}, {"ask", "null"}};
  EXPECT_EQ(f.sent(kExpansionEndedEvent), twice);

  // Not expanded: recentred again, nothing to tell.
  f.ask_window().position = {5000, 5000};
  reassert_ask_window_after_display_recovery(f.context());
  EXPECT_EQ(f.sent(kExpansionEndedEvent), twice);
  // With the lock poisoned the query gives an error and does not guess at false, which the page
  // would take for a panel that is not expanded.
  test::poison(f.ask_.expand_restore);
  EXPECT_EQ(get_ask_window_expanded(f.context(), "ask").error(), kExpandStatePoisoned);
}

// The same off-screen position that recentres a visible panel is left as it is here. Writing the
// field directly is not recorded as a change, so the empty list shows that recovery made no window
// call at all.
TEST(ReassertAskWindow, LeavesAHiddenPanelAlone) {
  AskPanelFixture f;
  f.ask_window().position = {5000, 5000};
  reassert_ask_window_after_display_recovery(f.context());
  EXPECT_EQ(f.ask_window().position, (PhysicalPosition{5000, 5000}));
  EXPECT_TRUE(f.desktop_.changes().empty());
}

} // namespace
} // namespace zorlan::ask
