/*
 * Exercises the moving of a window while the pointer's button is held, on a fake desktop with
 * manual timers. A move is first offered to the window manager; if that declines, the window
 * follows the pointer at a fixed offset until the button comes up or the window can no longer be
 * moved. The fixture starts with the button down, and a following step happens only when a test
 * advances time.
 */
#include "support/fake_desktop.h"
#include "support/fake_pointer.h"
#include "windows/window_move.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <string>

namespace zorlan::windows {
namespace {

using platform::PhysicalPosition;
using std::chrono::milliseconds;

class WindowMoveTest : public testing::Test {
protected:
  // The window at (500, 300) and the pointer at (600, 420) give the offset (-100, -120) that the
  // expected positions below are worked out from.
  WindowMoveTest() {
    desktop_.add_window("pet").position = {500, 300};
    pointer_.pressed = true;
    pointer_.at = PhysicalPosition{600, 420};
  }

  // Goes one millisecond at a time and runs the main thread after each, so work that a timer posts
  // there is done before the next millisecond passes.
  void advance(milliseconds by) {
    for (auto step = milliseconds(0); step < by; ++step) {
      desktop_.timers().advance(milliseconds(1));
      desktop_.manual_main_thread().run_pending();
    }
  }

  PhysicalPosition pet() { return desktop_.window("pet").position; }

  // Looks in the calls, not the changes, because a request that the window manager declines must
  // count as well.
  bool asked_the_window_manager() {
    const auto calls = desktop_.calls();
    return std::find(calls.begin(), calls.end(), "start_system_move pet") != calls.end();
  }

  test::FakeDesktop desktop_;
  test::FakePointer pointer_;
  // Declared last because it is built on the two fakes: it is constructed after them and destroyed
  // before them.
  WindowMove move_{desktop_, pointer_};
};

TEST_F(WindowMoveTest, TheWindowManagersOwnMoveComesFirst) {
  auto started = move_.start("pet");
  ASSERT_TRUE(started.ok());
  EXPECT_EQ(*started, WindowMoveKind::WindowManager);
  EXPECT_FALSE(move_.following());
  // Following the pointer would put the window at (800, 780), so an unmoved window shows that no
  // following runs beside the window manager's move.
  pointer_.at = PhysicalPosition{900, 900};
  advance(milliseconds(50));
  EXPECT_EQ(pet(), PhysicalPosition(500, 300)); // the window manager moves it, not we
}

TEST_F(WindowMoveTest, WithoutOneTheWindowFollowsThePointerUntilTheRelease) {
  desktop_.window_manager_moves = false;
  auto started = move_.start("pet");
  ASSERT_TRUE(started.ok());
  EXPECT_EQ(*started, WindowMoveKind::FollowPointer);

  // The window keeps the offset it had from the pointer when the move started: (-100, -120).
  pointer_.at = PhysicalPosition{650, 440};
  advance(milliseconds(16));
  EXPECT_EQ(pet(), PhysicalPosition(550, 320));
  pointer_.at = PhysicalPosition{420, 1000};
  advance(milliseconds(16));
  EXPECT_EQ(pet(), PhysicalPosition(320, 880));

  // Released: no last step, however far the pointer went since.
  pointer_.at = PhysicalPosition{1200, 100};
  // The button is up before the next step is due. One more step would have put the window at
  // (1100, -20).
  pointer_.pressed = false;
  advance(milliseconds(16));
  EXPECT_FALSE(move_.following());
  pointer_.pressed = true; // a later press elsewhere moves nothing
  advance(milliseconds(100));
  EXPECT_EQ(pet(), PhysicalPosition(320, 880));
}

// An unchanged pointer causes no position calls at all, not even repeated ones to the same place,
// yet the move stays alive while the button is held.
TEST_F(WindowMoveTest, AStillPointerMovesNothing) {
  desktop_.window_manager_moves = false;
  ASSERT_TRUE(move_.start("pet").ok());
  advance(milliseconds(100));
  const auto changes = desktop_.changes();
  EXPECT_EQ(std::count_if(changes.begin(), changes.end(),
                          [](const std::string& c) { return c.starts_with("set_position"); }),
            0);
  EXPECT_TRUE(move_.following());
}

TEST_F(WindowMoveTest, AWindowThatGoesAwayEndsTheFollowing) {
  desktop_.window_manager_moves = false;
  ASSERT_TRUE(move_.start("pet").ok());
  desktop_.window("pet").move_error = "window is gone";
  // The pointer has to move, since a still one triggers no position call and the error would never
  // surface. The button stays down, so only the failed move can end the following.
  pointer_.at = PhysicalPosition{700, 500};
  advance(milliseconds(16));
  EXPECT_FALSE(move_.following());
}

TEST_F(WindowMoveTest, AFollowingMoveStartedAgainKeepsOnlyTheNewOffset) {
  desktop_.window_manager_moves = false;
  ASSERT_TRUE(move_.start("pet").ok());
  pointer_.at = PhysicalPosition{610, 420};
  // No time has passed, so the window is still at (500, 300) when the offset is taken anew. The
  // final pointer (710, 520) then gives (600, 400); the first offset would have given (610, 400).
  ASSERT_TRUE(move_.start("pet").ok()); // offset now (-110, -120)
  pointer_.at = PhysicalPosition{710, 520};
  advance(milliseconds(16));
  EXPECT_EQ(pet(), PhysicalPosition(600, 400));
}

// The last field tells how far a start got: a button already up or a missing window is refused
// before the window manager is asked, an unreadable pointer only after it has declined. The name
// becomes the test's name, so it takes no spaces.
struct Refusal {
  const char* name;
  bool pressed;
  bool window_manager_moves;
  bool pointer_readable;
  const char* label;
  const char* error;
  bool asks_the_window_manager;
};

// The fixture is already a testing::Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class WindowMoveRefusal : public WindowMoveTest, public testing::WithParamInterface<Refusal> {};

TEST_P(WindowMoveRefusal, StartsNothing) {
  const Refusal& r = GetParam();
  pointer_.pressed = r.pressed;
  desktop_.window_manager_moves = r.window_manager_moves;
  if (!r.pointer_readable) {
    pointer_.at.reset();
  }
  auto started = move_.start(r.label);
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error(), r.error);
  EXPECT_FALSE(move_.following());
  EXPECT_EQ(asked_the_window_manager(), r.asks_the_window_manager);
  // Time runs on after the refusal to show that no timer left behind moves a window later.
  advance(milliseconds(50));
  EXPECT_TRUE(desktop_.changes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowMoveRefusal,
    testing::Values(
        // A window manager handed the move after the release would hold the window on the
        // pointer until the next click.
        Refusal{"ButtonAlreadyUp", false, true, true, "pet", kWindowMoveButtonUp, false},
        Refusal{"NoSuchWindow", true, true, true, "ask", "window not found: ask", false},
        Refusal{"PointerUnreadable", true, false, false, "pet",
                "the pointer's position cannot be read", true}),
    [](const testing::TestParamInfo<Refusal>& param) { return std::string(param.param.name); });

} // namespace
} // namespace zorlan::windows
