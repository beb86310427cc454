// present_skill_tutorial: its checks, the hand-over of the pet to the main window's monitor,
// the event, and what each way out undoes. The command runs on a worker thread as on the
// blocking pool; the test thread is the main thread and advances the timers.

#include "core/json.h"
#include "core/json_read.h"
#include "skills/skill_tutorial/presentation.h"
#include "skills/skill_tutorial/skill_tutorial_fixture.h"
#include "support/log_capture.h"
#include "windows/main_window_presentation.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

namespace zorlan::skills {
namespace {

using std::chrono::milliseconds;

// Marks the pet window as owned by a timed-away Skill. Tests only compare it for equality, to see
// whether the owner was taken, kept or given back.
constexpr const char* kAway = "0b7e4f4e-2d3c-4d5a-9a57-0c1d2e3f4a5b";

// present() runs the presenter on a worker while window calls go to the manual main thread. The
// tests then look at three places: the event sent to the pet window, the stored geometry, and the
// owner in skill_away_request, which a failed presentation has to give back.
class PresentationTest : public test::SkillTutorialFixture, public testing::Test {
protected:
  PresentationTest() { desktop_.run_calls_on(desktop_.manual_main_thread()); }

  PresentSkillTutorialRequest request(std::optional<SkillTutorialAnchorArgument> anchor = {}) {
    // The show_hint choice is left empty, and the event then reports showHint as true. Tests that
    // need another value change the returned request.
    return {"main", "srv-1", "sit", "tut-1", std::nullopt, std::move(anchor)};
  }
  // A button at the page's centre, measured in the current main window presentation.
  SkillTutorialAnchorArgument centre_anchor() {
    // The page is 1000 by 700, so its centre is (500, 350). With the main window at (100, 100) and
    // a scale of 1, the button lies at (600, 450) on the desktop.
    return {{500, 350, 1000, 700}, windows::main_window_presentation_id()};
  }

  core::Result<SkillTutorialEvent> present(const PresentSkillTutorialRequest& r) {
    return on_worker([&] { return presenter_.present(r); });
  }
  std::vector<test::EmittedEvent> tutorial_events() {
    std::vector<test::EmittedEvent> out;
    // Other events may pass through the same emitter, so only those with the tutorial's name are
    // kept.
    for (const auto& e : emitter_.events()) {
      if (e.event == kSkillTutorialEvent) {
        out.push_back(e);
      }
    }
    return out;
  }
  void preempt_away() { **state_.skill_away_request.lock() = kAway; }
  std::optional<std::string> away_owner() { return **state_.skill_away_request.lock(); }

  // A single presenter serves the whole test, so two requests made in one test share their state
  // and can overtake each other.
  SkillTutorialPresenter presenter_{services()};
};

TEST_F(PresentationTest, HandsThePetOverAndAnswersWithTheEventItSent) {
  auto event = present(request(centre_anchor()));
  ASSERT_TRUE(event.ok()) << event.error();
  const std::string json = skill_tutorial_event_json(*event);
  // The whole text is compared, so the key order and the explicit null belong to what is checked.
  // The target monitor's height is 1040 and not the full 1080, because the work area is reported.
  EXPECT_EQ(json,
            R"({"cancelledTimedAwayRequestId":null,"correlationId":"tut-1",)"
            R"("mainWindow":{"focused":true,"moved":false,"position":{"x":100,"y":100},)"
            R"("size":{"height":700,"width":1000}},"petId":"srv-1","petWindowVisible":true,)"
            R"("sameMonitor":true,"showHint":true,"skillId":"sit",)"
            R"("targetMonitor":{"position":{"x":0,"y":0},"scaleFactor":1.0,)"
            R"("size":{"height":1040,"width":1920}},"tutorialVersion":"1.5.0"})");
  const auto sent = tutorial_events();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].label, "pet");
  // The caller's answer and the pet window's payload must be the same text, or the two windows
  // could act on different data.
  EXPECT_EQ(sent[0].payload, json);

  // The stage (73 px) is centred on the button at (600, 450): its top-left at (563, 413), the
  // tutorial window 110 px to its left and 141 px above it.
  EXPECT_EQ(surface_.pet->height, 214);
  // Half of 73 is 36.5, so 600 - 36.5 = 563.5 ends up at 563; the window's left edge is then 453
  // and its top 413 - 141 = 272.
  EXPECT_EQ(surface_.pet->x, 563 - 110);
  EXPECT_EQ(surface_.pet->y, 413 - 141);
  ASSERT_TRUE(geometry());
  ASSERT_TRUE(geometry()->handoff);
  EXPECT_EQ(geometry()->handoff->pet_id, "srv-1");
  EXPECT_EQ(geometry()->handoff->account_uid, "uid-1");
  // The sequence starts at 0 and this request claims the next number, which its hand-off record
  // has to carry for a later finish to accept it.
  EXPECT_EQ(geometry()->handoff->epoch, 1u);
  EXPECT_EQ(timers_.pending(), 2u); // the two deadlines
}

TEST_F(PresentationTest, WindowQueriesFollowTheStepOrder) {
  ASSERT_TRUE(present(request()).ok());
  std::vector<std::string> main_calls;
  for (const std::string& call : desktop_.calls()) {
    // Only calls on the main window or about monitors are kept; those for the pet window may fall
    // anywhere between them.
    if (call.ends_with(" main") || call.find("monitor") != std::string::npos) {
      main_calls.push_back(call);
    }
  }
  // Main visible (currency, at each step), then its monitor, then its frame for the event.
  // (The fake desktop records every size read as "size".)
  const std::vector<std::string> order = {"current_monitor main", "primary_monitor",
                                          "outer_position main", "size main",
                                          "is_focused main"};
  auto at = main_calls.begin();
  for (const std::string& want : order) {
    // Each search starts where the last one ended, so the calls must appear in this order, while
    // others may lie in between. The names are all different, so one call cannot satisfy two
    // entries.
    at = std::find(at, main_calls.end(), want);
    ASSERT_NE(at, main_calls.end()) << want;
  }
}

TEST_F(PresentationTest, RefusesBeforeTouchingAnything) {
  // This request is wrong in its window, skill id and pet id at once. Getting the window's error
  // shows that the window is checked before the ids.
  PresentSkillTutorialRequest other = request();
  other.window = "pet";
  other.skill_id = "Sit";
  other.pet_id = "";
  const struct {
    const char* name;
    PresentSkillTutorialRequest r;
    std::string error;
  } cases[] = {
      {"another window", other, kPresentOnlyFromMain},
      {"skill id", [&] { auto r = request(); r.skill_id = "roll"; return r; }(),
       "invalid skill tutorial id: roll"},
      {"correlation id", [&] { auto r = request(); r.correlation_id = "a.b"; return r; }(),
       "invalid skill tutorial correlation id"},
      {"pet id", [&] { auto r = request(); r.pet_id = "a/b"; return r; }(), "Invalid pet id: a/b"},
  };
  const auto calls = desktop_.calls();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto refused = present(c.r);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), c.error);
  }
  // A refused request must not claim an epoch, since that would make a presentation already
  // running stale.
  EXPECT_EQ(state_.skill_tutorial_presentation_sequence.load(), 0u);
  EXPECT_EQ(desktop_.calls(), calls);
}

TEST_F(PresentationTest, AnAnchorFromAnotherMainPresentationIsStale) {
  preempt_away();
  // An anchor without an id is treated like one from another presentation: its coordinates cannot
  // be tied to where the main window is now.
  for (std::optional<std::uint64_t> id :
       {std::optional<std::uint64_t>(), std::optional(windows::main_window_presentation_id() + 1)}) {
    SkillTutorialAnchorArgument anchor = centre_anchor();
    anchor.main_presentation_id = id;
    auto stale = present(request(anchor));
    ASSERT_FALSE(stale.ok());
    EXPECT_EQ(stale.error(), kStaleMainPresentation);
  }
  EXPECT_EQ(away_owner(), kAway); // nothing was pre-empted
  EXPECT_TRUE(tutorial_events().empty());
}

TEST(SkillTutorialAnchorMonitor, EdgesScalesAndOrder) {
  const platform::Monitor left = test::monitor("left", {0, 0, 1000, 800}, {0, 0, 1000, 760}, 1);
  // At scale 2 the physical range 1000 to 2000 covers the points from 500 up to, but not
  // including, 1000. It overlaps the left monitor's range, so the order of the list decides.
  const platform::Monitor right =
      test::monitor("right", {1000, 0, 1000, 800}, {1000, 0, 1000, 760}, 2);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* name;
    std::vector<platform::Monitor> monitors;
    DesktopPoint point;
    std::optional<std::string> want;
    platform::PhysicalPosition px{};
  } cases[] = {
      {"inside", {left, right}, {10, 20}, "left", {10, 20}},
      // Each monitor scales the point by its own factor, and the first match wins.
      {"the first in the list", {right, left}, {600, 0}, "right", {1200, 0}},
      {"left edge included", {right}, {500, 0}, "right", {1000, 0}},
      {"right edge excluded", {left, right}, {1000, 10}, std::nullopt},
      {"bottom edge excluded", {left}, {10, 800}, std::nullopt},
      {"scale zero", {test::monitor("z", {0, 0, 100, 100}, {0, 0, 100, 100}, 0)}, {0, 0},
       std::nullopt},
      {"scale negative", {test::monitor("n", {-100, -100, 200, 200}, {0, 0, 1, 1}, -1)}, {1, 1},
       std::nullopt},
      {"scale not a number", {test::monitor("q", {0, 0, 100, 100}, {0, 0, 1, 1}, nan)}, {1, 1},
       std::nullopt},
      {"halves rounded away from zero", {left}, {10.5, 2.5}, "left", {11, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // For (600, 0) the right monitor computes 600 * 2 = 1200, which lies inside 1000 to 2000. For
    // (1000, 10) the left computes 1000 and the right 2000, each just on its excluded edge, so no
    // monitor is found.
    auto found = monitor_containing_anchor(c.monitors, c.point);
    if (!c.want) {
      EXPECT_FALSE(found);
      continue;
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(found->monitor.name, *c.want);
    // The point comes back in physical pixels, already scaled and rounded: (10.5, 2.5) becomes
    // (11, 3), where rounding halves to even would give (10, 2).
    EXPECT_EQ(found->point, c.px);
  }
}

TEST_F(PresentationTest, TheTargetMonitorIsTheWorkAreaWithAScaleOfAtLeastOne) {
  // The work area starts 24 pixels down and is 1016 high, unlike the full 1080, so the values
  // below show which rectangle was used. The scale of 0.5 is raised to 1.0 in the event.
  desktop_.set_monitors({test::monitor("screen", {0, 0, 1920, 1080}, {0, 24, 1920, 1016}, 0.5)});
  auto event = present(request());
  ASSERT_TRUE(event.ok()) << event.error();
  EXPECT_EQ(event->target_monitor.y, 24);
  EXPECT_EQ(event->target_monitor.height, 1016u);
  EXPECT_NE(skill_tutorial_event_json(*event).find(R"("scaleFactor":1.0,)"), std::string::npos);
}

// A pet taken from a timed-away Skill is carried even while the cover cannot be shown: the
// move is retried every 16 ms for a second, then its error ends the presentation and the Skill
// gets the pet window back.
TEST_F(PresentationTest, TheMoveIsRetriedForOneSecondThenRolledBack) {
  preempt_away();
  surface_.capture_fails = true;
  const auto start = clock_.monotonic();
  auto failed = present(request(centre_anchor()));
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "pet geometry stable cover is unavailable");
  // Attempts at 0, 16, ... 1008 ms: the last one starts after the second has passed.
  EXPECT_EQ(clock_.monotonic() - start, milliseconds(1008));
  // The Skill was pre-empted before the move was tried, so it must own the pet window again once
  // the move has failed.
  EXPECT_EQ(away_owner(), kAway);
  EXPECT_TRUE(tutorial_events().empty());
  EXPECT_FALSE(geometry());
}

TEST_F(PresentationTest, WithoutAnAnchorAFailedMoveIsOnlyLogged) {
  desktop_.set_monitors({test::monitor("a", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}),
                         test::monitor("b", {1920, 0, 1920, 1080}, {1920, 0, 1920, 1040})});
  // The main window now stands on the second monitor while the pet is still on the first, so a
  // move is needed at all.
  desktop_.window("main").position = {2100, 100};
  // The cover fails for the move only; the tutorial geometry opens after it.
  surface_.capture_fails = true;
  desktop_.on_call = [this](std::string_view call) {
    // Reading the main window's focus comes after the failed move and before the tutorial geometry
    // opens. Allowing captures again here limits the failure to the move.
    if (call == "is_focused main") {
      surface_.capture_fails = false;
    }
  };
  test::LogCapture log;
  auto event = present(request());
  ASSERT_TRUE(event.ok()) << event.error();
  EXPECT_FALSE(event->same_monitor); // the pet stayed on the first screen
  // The event is still sent: without an anchor the tutorial does not depend on the pet standing at
  // an exact place.
  EXPECT_EQ(tutorial_events().size(), 1u);
  const auto lines = log.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "[skills:tutorial] Pet monitor handoff failed; continuing with visible Pet: "
                      "pet geometry stable cover is unavailable"),
            lines.end());
}

TEST_F(PresentationTest, ANewerRequestMakesTheRunningOneStale) {
  SkillTutorialPresenter& presenter = presenter_;
  std::atomic<bool> second_done{false};
  // The starting value is an error, so a second request that never ran cannot pass for a success.
  core::Result<SkillTutorialEvent> second = core::err("not run");
  std::thread later;
  std::atomic<bool> started{false};
  // While the first reads the main window for its event, a second request claims its epoch.
  desktop_.on_call = [&](std::string_view call) {
    // The second request reads the focus as well. The exchange lets only the first reading start a
    // thread; otherwise that request would start another one in turn.
    if (call == "is_focused main" && !started.exchange(true)) {
      later = std::thread([&] {
        PresentSkillTutorialRequest r = request();
        r.correlation_id = "tut-2";
        second = presenter.present(r);
        second_done = true;
      });
      // The first request is held inside its window call until the second has claimed epoch 2, so
      // its next check for being current is sure to fail.
      while (state_.skill_tutorial_presentation_sequence.load() < 2) {
        std::this_thread::yield();
      }
    }
  };
  preempt_away();
  auto first = present(request());
  ASSERT_FALSE(first.ok());
  EXPECT_EQ(first.error(), "skill tutorial presentation is no longer current");
  // The second request still needs the main thread, so its work is run until it reports done;
  // joining straight away would wait for ever. Its result is read only after the join.
  pump(second_done);
  later.join();
  ASSERT_TRUE(second.ok()) << second.error();
  const auto sent = tutorial_events();
  // Only one event goes out, because the overtaken request stops before sending its own.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_NE(sent[0].payload.find(R"("correlationId":"tut-2")"), std::string::npos);
  // The first gave the Skill back; the second took it again and committed.
  EXPECT_EQ(second->cancelled_timed_away_request_id, kAway);
  EXPECT_EQ(away_owner(), std::nullopt);
  EXPECT_EQ(geometry()->correlation_id, "tut-2");
}

// Each case makes the presentation fail at a later step, and after each one the Skill must own the
// pet window and no geometry may be left open.
TEST_F(PresentationTest, EachWayOutUndoesWhatItsStepRequires) {
  const struct {
    const char* name;
    std::function<void(PresentationTest&)> arrange;
    std::string error;
  } cases[] = {
      {"step 7: not the active pet",
       [](auto& t) { t.state_.user_pet_cache.lock().value()->value().cache.active_pet_id = "x"; },
       "skill tutorial pet is not the active desktop pet"},
      {"step 13: the reveal gate",
       [](auto& t) { t.state_.settings.lock().value()->pet_enabled = false; },
       "pet window is suppressed by another presentation owner"},
      {"step 19: no monitor",
       [](auto& t) { t.desktop_.set_monitors({}); },
       "main monitor not found for skill tutorial"},
      {"step 29: the emit", [](auto& t) { t.emitter_.fail_emits_to_windows("emit refused"); },
       "emit refused"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PresentationTest& t = *this;
    // The cases share one fixture, so what earlier ones changed is put back before the next is
    // arranged. The failing emitter is not reset, which works only because its case is the last.
    state_.user_pet_cache.lock().value()->value().cache.active_pet_id = "srv-1";
    state_.settings.lock().value()->pet_enabled = true;
    desktop_.set_monitors({test::monitor("screen", {0, 0, 1920, 1080}, {0, 0, 1920, 1040})});
    **state_.skill_away_request.lock() = kAway;
    c.arrange(t);
    auto failed = present(request());
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), c.error);
    EXPECT_EQ(away_owner(), std::optional<std::string>(kAway)) << "the Skill keeps or regains it";
    // After the emit the opened geometry is closed by the close task the failure scheduled.
    timers_.advance(milliseconds(0));
    EXPECT_FALSE(geometry());
    EXPECT_EQ(pending_close().has_value(), false);
    // The pet window must be back at its normal height of 161, down from the 214 it has while the
    // tutorial is open.
    EXPECT_EQ(surface_.pet->height, 161);
  }
}

TEST_F(PresentationTest, WithoutAHintNoGeometryOpensAndNoDeadlinesRun) {
  PresentSkillTutorialRequest r = request();
  // Without a hint the pet window still gets its event, but nothing is opened that would have to
  // be acknowledged or closed again.
  r.show_hint = false;
  auto event = present(r);
  ASSERT_TRUE(event.ok()) << event.error();
  EXPECT_FALSE(geometry());
  EXPECT_EQ(timers_.pending(), 0u);
  EXPECT_NE(tutorial_events().at(0).payload.find(R"("showHint":false)"), std::string::npos);
}

TEST(SkillTutorialAnchorReader, ObjectAndArrayForms) {
  const struct {
    const char* json;
    std::optional<std::string> error;
    // Empty by default, so the accepted forms with a null presentation id need no entry of their
    // own.
    std::optional<std::uint64_t> id = std::nullopt;
  } cases[] = {
      {R"({"clientX":1,"clientY":2.5,"viewportWidth":3,"viewportHeight":4,"mainPresentationId":7,"extra":[]})",
       std::nullopt, 7},
      {R"({"clientX":1,"clientY":2,"viewportWidth":3,"viewportHeight":4,"mainPresentationId":null})",
       std::nullopt},
      {R"({"clientY":2,"viewportHeight":4})", "missing field `clientX`"},
      {R"({"clientX":1,"clientY":2,"viewportHeight":4})", "missing field `viewportWidth`"},
      {R"({"clientX":1,"clientX":2})", "duplicate field `clientX`"},
      {R"({"clientX":"1","clientY":2,"viewportWidth":3,"viewportHeight":4})", "invalid type"},
      {R"({"clientX":1,"clientY":2,"viewportWidth":3,"viewportHeight":4,"mainPresentationId":-1})",
       "invalid"},
      {R"({"clientX":1,"clientY":2,"viewportWidth":3,"viewportHeight":4,"mainPresentationId":1.5})",
       "invalid"},
      {"[1,2,3,4,null]", std::nullopt},
      {"[1,2,3,4,9]", std::nullopt, 9},
      {"[1,2,3,4]", "invalid length 4, expected struct SkillTutorialAnchor with 5 elements"},
      {"[1,2,3,4,5,6]", "invalid length 6, expected fewer elements in array"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    // In the object form unknown keys are skipped, and missing ones are reported in the order of
    // the fields. The array form needs exactly five elements, so a missing presentation id must be
    // written as null there.
    auto read = core::json::read_document<SkillTutorialAnchorArgument>(
        c.json, [](const core::json::Value& v) { return read_skill_tutorial_anchor(v); });
    if (!c.error) {
      ASSERT_TRUE(read.ok()) << read.error().message;
      EXPECT_EQ(read->main_presentation_id, c.id);
      // Each accepted case has 1 as its first coordinate, so one check serves both forms.
      EXPECT_EQ(read->point.client_x, 1);
      continue;
    }
    ASSERT_FALSE(read.ok());
    // The message may hold more than the expected words, so only a part of it is looked for.
    EXPECT_NE(read.error().message.find(*c.error), std::string::npos) << read.error().message;
  }
}

} // namespace
} // namespace zorlan::skills
