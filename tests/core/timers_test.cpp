/*
 * Checks timers and main-thread dispatch, each in a hand-driven form and in one with a real
 * thread. The manual timers share a ManualClock with the test, and advancing them moves that clock
 * and runs what falls due on the way. The manual main thread queues work until the test runs it,
 * so a call from another thread blocks until then. The threaded tests synchronise through promises
 * and joins rather than sleeps, and declare the timers after whatever the callbacks use.
 */
#include "core/clock.h"
#include "core/main_thread.h"
#include "core/timers.h"

#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace zorlan::core {
namespace {

using namespace std::chrono_literals;

// Long enough never to be reached by a working implementation, so a failure shows as a
// failed expectation rather than a hang.
constexpr auto kGenerousWait = 10s;

TEST(ManualClock, MovesOnlyWhenTold) {
  ManualClock clock(1'000);
  const MonotonicTime start = clock.monotonic();
  EXPECT_EQ(clock.wall_ms(), 1'000u);
  clock.advance(250ms);
  EXPECT_EQ(clock.wall_ms(), 1'250u);
  EXPECT_EQ(clock.monotonic() - start, 250ms);
  // Setting the wall clock (a user changing the date) leaves the monotonic one alone.
  clock.set_wall_ms(5);
  EXPECT_EQ(clock.wall_ms(), 5u);
  EXPECT_EQ(clock.monotonic() - start, 250ms);
}

class ManualTimersTest : public ::testing::Test {
protected:
  // What ran, with the clock as the callback saw it, relative to the start.
  struct Run {
    std::string name;
    std::chrono::milliseconds at;
    std::uint64_t wall_ms;
    friend bool operator==(const Run&, const Run&) = default;
  };

  // Builds a callback that notes its name and both clocks at the moment it runs. Recording the
  // clocks shows whether a timer saw its own due time or the end of the whole advance.
  std::function<void()> record(std::string name) {
    return [this, name] {
      runs_.push_back(Run{
          name, std::chrono::duration_cast<std::chrono::milliseconds>(clock_.monotonic() - start_),
          clock_.wall_ms() - start_wall_});
    };
  }
  std::chrono::milliseconds elapsed() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock_.monotonic() - start_);
  }

  ManualClock clock_;
  ManualTimers timers_{clock_};
  // The start values are read from clock_ while the fixture is being built, so clock_ has to stay
  // declared above them.
  MonotonicTime start_ = clock_.monotonic();
  std::uint64_t start_wall_ = clock_.wall_ms();
  std::vector<Run> runs_;
};

TEST_F(ManualTimersTest, RunsDueCallbacksInDeadlineOrderAtTheirDueTime) {
  timers_.schedule(30ms, record("c"));
  timers_.schedule(10ms, record("a1"));
  timers_.schedule(20ms, record("b"));
  timers_.schedule(10ms, record("a2")); // same deadline: scheduling order

  // Passes two deadlines, 10ms and 20ms, and stops at 25ms. Each callback sees its own due time,
  // and the clock then moves on to 25ms although nothing is due there.
  timers_.advance(25ms);
  EXPECT_EQ(runs_, (std::vector<Run>{{"a1", 10ms, 10}, {"a2", 10ms, 10}, {"b", 20ms, 20}}));
  EXPECT_EQ(elapsed(), 25ms);
  EXPECT_EQ(timers_.pending(), 1u);

  timers_.advance(5ms); // exactly due
  EXPECT_EQ(runs_.back(), (Run{"c", 30ms, 30}));
  EXPECT_EQ(timers_.pending(), 0u);
  EXPECT_EQ(elapsed(), 30ms);
}

TEST_F(ManualTimersTest, RunsTimersThatCallbacksScheduleWhenTheyFallDue) {
  // Delays given inside a callback count from its due time, 10ms, not from the 50ms the advance is
  // heading for: "chained" falls due at 10 + 15 = 25ms and still runs in this advance, while
  // "later" falls due at 110ms and waits.
  timers_.schedule(10ms, [this] {
    record("first")();
    timers_.schedule(0ms, record("immediate"));
    timers_.schedule(15ms, record("chained"));
    timers_.schedule(100ms, record("later"));
  });
  timers_.schedule(20ms, record("between"));

  timers_.advance(50ms);
  EXPECT_EQ(runs_, (std::vector<Run>{{"first", 10ms, 10},
                                     {"immediate", 10ms, 10},
                                     {"between", 20ms, 20},
                                     {"chained", 25ms, 25}}));
  EXPECT_EQ(timers_.pending(), 1u);
  // Takes the clock from 50ms to 110ms, exactly the deadline of "later".
  timers_.advance(60ms);
  EXPECT_EQ(runs_.back(), (Run{"later", 110ms, 110}));
}

TEST_F(ManualTimersTest, CancelledTimersNeverRun) {
  const TimerId kept = timers_.schedule(10ms, record("kept"));
  const TimerId cancelled = timers_.schedule(10ms, record("cancelled"));
  TimerId cancelled_by_callback = 0;
  // Captures the id by reference because the timer to cancel is scheduled on the next line. By the
  // time this runs, at 5ms, the variable holds the real id.
  timers_.schedule(5ms, [&] { EXPECT_TRUE(timers_.cancel(cancelled_by_callback)); });
  cancelled_by_callback = timers_.schedule(20ms, record("cancelled by callback"));
  EXPECT_NE(kept, cancelled);

  EXPECT_TRUE(timers_.cancel(cancelled));
  EXPECT_FALSE(timers_.cancel(cancelled)); // already cancelled
  EXPECT_FALSE(timers_.cancel(9999));      // never scheduled

  timers_.advance(100ms);
  EXPECT_EQ(runs_, (std::vector<Run>{{"kept", 10ms, 10}}));
  EXPECT_FALSE(timers_.cancel(kept)); // already ran
  EXPECT_EQ(timers_.pending(), 0u);
}

// Scheduling never runs a callback on the spot, even with no delay, so a caller can finish its own
// work first.
TEST_F(ManualTimersTest, ZeroDelayRunsOnTheNextAdvanceEvenByZero) {
  timers_.schedule(0ms, record("now"));
  EXPECT_TRUE(runs_.empty());
  timers_.advance(0ms);
  EXPECT_EQ(runs_, (std::vector<Run>{{"now", 0ms, 0}}));
}

TEST(ThreadTimers, RunsCallbacksOnItsOwnThread) {
  std::promise<std::thread::id> ran;
  auto future = ran.get_future();
  ThreadTimers timers; // after what its callbacks use, so it stops first
  timers.schedule(1ms, [&] { ran.set_value(std::this_thread::get_id()); });
  ASSERT_EQ(future.wait_for(kGenerousWait), std::future_status::ready);
  EXPECT_NE(future.get(), std::this_thread::get_id());
}

TEST(ThreadTimers, CancelledTimersNeverRunAndCallbacksMaySchedule) {
  std::promise<void> release;
  // The future stays outside the callback, which blocks on it until the test calls
  // release.set_value().
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> holding;
  std::promise<void> chained;
  bool cancelled_ran = false;
  ThreadTimers timers; // after what its callbacks use, so it stops first

  // Hold the timer thread so that the cancelled timer is certainly still pending.
  timers.schedule(0ms, [&] {
    holding.set_value();
    released.wait();
  });
  // From here the timer thread is known to be inside the first callback, so nothing scheduled
  // below can start before the release.
  ASSERT_EQ(holding.get_future().wait_for(kGenerousWait), std::future_status::ready);

  const TimerId cancelled = timers.schedule(0ms, [&] { cancelled_ran = true; });
  // Scheduled after the cancelled one with the same delay, so it would run after it.
  timers.schedule(0ms, [&] { timers.schedule(1ms, [&] { chained.set_value(); }); });
  EXPECT_TRUE(timers.cancel(cancelled));
  EXPECT_FALSE(timers.cancel(cancelled));
  release.set_value();

  // Once the chained timer has run, the cancelled one would have had its turn. The promise also
  // orders the threads, so the plain bool can be read without a race.
  ASSERT_EQ(chained.get_future().wait_for(kGenerousWait), std::future_status::ready);
  EXPECT_FALSE(cancelled_ran);
}

TEST(ThreadTimers, DestroyingDropsPendingTimersWithoutWaitingForThem) {
  bool ran = false;
  {
    ThreadTimers timers;
    // An hour's delay makes a destructor that waited for the timer show up as a hang.
    timers.schedule(std::chrono::hours(1), [&] { ran = true; });
  }
  EXPECT_FALSE(ran);
}

TEST(ManualMainThread, CallRunsInlineOnTheMainThread) {
  ManualMainThread main_thread;
  EXPECT_TRUE(main_thread.is_current());
  // Must run inline: the only thread that could run a queued task is this one, and it would be
  // blocked waiting for the result.
  EXPECT_EQ(main_thread.call([] { return 42; }), 42);
  EXPECT_EQ(main_thread.run_pending(), 0u); // nothing was queued
}

TEST(ManualMainThread, CallFromAWorkerWaitsForTheMainThread) {
  ManualMainThread main_thread;
  const auto main_id = std::this_thread::get_id();
  std::thread::id ran_on;
  bool worker_saw_current = true;
  std::string result;
  std::thread worker([&] {
    worker_saw_current = main_thread.is_current();
    result = main_thread.call([&] {
      ran_on = std::this_thread::get_id();
      return std::string("done");
    });
  });
  // Without this wait, run_pending() could find the queue still empty and return, and join() would
  // then wait for a worker whose call is never answered.
  main_thread.wait_for_task();
  EXPECT_EQ(main_thread.run_pending(), 1u);
  // The join comes before the checks because the worker writes worker_saw_current and result.
  worker.join();
  EXPECT_FALSE(worker_saw_current);
  EXPECT_EQ(ran_on, main_id);
  EXPECT_EQ(result, "done");
}

TEST(ManualMainThread, CallPassesExceptionsBackToTheCaller) {
  ManualMainThread main_thread;
  bool caught = false;
  std::thread worker([&] {
    try {
      main_thread.call([]() -> int { throw std::runtime_error("window gone"); });
    } catch (const std::runtime_error& e) {
      caught = std::string(e.what()) == "window gone";
    }
  });
  // The exception is thrown while this thread runs the task, yet it must surface in the worker's
  // call() and not escape from run_pending() here.
  main_thread.wait_for_task();
  main_thread.run_pending();
  worker.join();
  EXPECT_TRUE(caught);
}

TEST(ManualMainThread, RunPendingAlsoRunsTasksPostedByTasks) {
  ManualMainThread main_thread;
  std::vector<int> order;
  main_thread.post([&] {
    order.push_back(1);
    main_thread.post([&] { order.push_back(3); });
  });
  main_thread.post([&] { order.push_back(2); });
  // The count includes the task posted during the run. That task goes behind the one already
  // queued, hence 1, 2, 3.
  EXPECT_EQ(main_thread.run_pending(), 3u);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(LoopMainThread, RunsCallsOnTheLoopThreadUntilQuit) {
  LoopMainThread main_thread;
  std::promise<std::thread::id> loop_id;
  std::thread loop([&] {
    // Set before run(), which does not return until quit, so the test can compare the id while the
    // loop is still running.
    loop_id.set_value(std::this_thread::get_id());
    main_thread.run();
  });
  EXPECT_FALSE(main_thread.is_current());
  // call() from outside waits for the loop; inside the loop a nested call() runs inline.
  const auto [ran_on, nested_current] = main_thread.call([&] {
    const bool current = main_thread.is_current();
    // If this were queued instead of run inline, the loop would wait for itself and never get to
    // it.
    const int nested = main_thread.call([] { return 7; });
    return std::pair(std::this_thread::get_id(), current && nested == 7);
  });
  EXPECT_EQ(ran_on, loop_id.get_future().get());
  EXPECT_TRUE(nested_current);

  // Posted so that quit() is called on the loop thread, from within a task.
  main_thread.post([&] { main_thread.quit(); });
  loop.join(); // run() must return after quit
  EXPECT_FALSE(main_thread.is_current());
}

} // namespace
} // namespace zorlan::core
