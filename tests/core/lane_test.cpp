/*
 * Checks how work on other threads is cancelled, refused or given up, from the token itself up to
 * lanes, calls to the main thread, child programs and transfers. A token reaches running code
 * through a CancelScope, which sets it for the current thread, so code deep in a call can ask
 * without being handed one. The tests use promises to know that work has really begun before they
 * cancel it, and wait on futures with a limit so that a hang becomes a failure.
 */
#include "core/cancellation.h"
#include "core/clock.h"
#include "core/curl_perform.h"
#include "core/http_client.h"
#include "core/lane.h"
#include "core/main_thread.h"
#include "core/program_runner.h"
#include "support/log_capture.h"
#include "support/trickling_http.h"

#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zorlan::core {
namespace {
using namespace std::chrono_literals;

// Only a bound on a failing test: everything below happens in milliseconds.
constexpr auto kLimit = 10s;

// A task that holds its lane's thread until the test opens it.
struct Gate {
  std::promise<void> entered;
  std::promise<void> open;
  // Initialised from the promise above, so it has to be declared after it.
  std::shared_future<void> opened = open.get_future().share();
  // The task points back at the gate, which must outlive its run. It fits one run only: setting
  // the promise a second time would throw.
  std::function<void()> task() {
    return [this] {
      entered.set_value();
      opened.wait();
    };
  }
};

TEST(CancelToken, FiresWhenCancelledOrAtItsDeadlineAndFollowsItsParent) {
  ManualClock clock;
  const CancelToken lane = CancelToken::make();
  const CancelToken call = CancelToken::with_deadline(lane, clock, clock.monotonic() + 500ms);
  EXPECT_FALSE(call.requested());
  // 499 ms is still before the deadline and one more reaches 500, so the token fires at the
  // deadline itself, not just after it.
  clock.advance(499ms);
  EXPECT_FALSE(call.requested());
  clock.advance(1ms);
  EXPECT_TRUE(call.requested()) << "the deadline";
  EXPECT_FALSE(lane.requested()) << "a child's deadline is not its parent's";

  // With an hour left on the manual clock, only the parent can be what fires this one.
  const CancelToken other = CancelToken::with_deadline(lane, clock, clock.monotonic() + 1h);
  lane.cancel();
  EXPECT_TRUE(other.requested()) << "the parent's cancellation";
  EXPECT_FALSE(CancelToken().requested());
}

TEST(CancelToken, AScopeMakesItTheThreadsAndGivesTheOldOneBack) {
  const CancelToken cancelled = CancelToken::make();
  cancelled.cancel();
  EXPECT_FALSE(cancellation_requested());
  {
    const CancelScope scope(cancelled);
    EXPECT_TRUE(cancellation_requested());
    {
      // The inner scope replaces the outer token instead of adding to it, so the cancelled one
      // goes unnoticed until this scope ends.
      const CancelScope inner(CancelToken::make());
      EXPECT_FALSE(cancellation_requested());
    }
    EXPECT_TRUE(cancellation_requested());
    // Another thread has a token of its own.
    EXPECT_FALSE(std::async(std::launch::async, [] { return cancellation_requested(); }).get());
  }
  EXPECT_FALSE(cancellation_requested());
}

TEST(Lane, BoundsWhatWaitsAndRunsTheRestInOrder) {
  Lane lane({"test", 1, 2});
  Gate gate;
  lane.post(gate.task());
  // Wait until the gate task runs. While still queued it could count as waiting itself and change
  // which task is refused.
  ASSERT_EQ(gate.entered.get_future().wait_for(kLimit), std::future_status::ready);

  std::mutex mutex;
  std::vector<std::string> ran;
  std::vector<Dropped> dropped;
  auto task = [&](std::string name) {
    return [&, name] {
      std::lock_guard lock(mutex);
      ran.push_back(name);
    };
  };
  auto drop = [&](Dropped why) { dropped.push_back(why); };
  lane.post_or_drop(task("a"), drop);
  lane.post_or_drop(task("b"), drop);
  lane.post_or_drop(task("c"), drop); // no room: answered at once
  // Read without a lock, which relies on the refusal being delivered before post_or_drop returns.
  EXPECT_EQ(dropped, std::vector<Dropped>{Dropped::full});
  EXPECT_EQ(lane.waiting(), 2U);
  lane.post(task("plain")); // work that must run is never refused for room

  // Tasks run in order on the lane's one thread, so once this one has run, those before it are
  // finished.
  std::promise<void> last;
  lane.post([&] { last.set_value(); });
  gate.open.set_value();
  ASSERT_EQ(last.get_future().wait_for(kLimit), std::future_status::ready);
  std::lock_guard lock(mutex);
  EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "plain"}));
}

TEST(Lane, CancelReachesTheRunningTaskAndDropsWhatWaitsAndWhatComesLater) {
  // Held in an optional so that the test can destroy the lane, and so join its thread, before the
  // last checks.
  std::optional<Lane> lane(std::in_place, LaneOptions{"test", 1});
  std::promise<void> running;
  std::atomic<bool> saw_cancel{false};
  lane->post([&] {
    running.set_value();
    // The task is given no token; it sees the lane's cancellation through its own thread. If that
    // failed to arrive, this loop would never end.
    while (!cancellation_requested()) {
      std::this_thread::yield();
    }
    saw_cancel = true;
  });
  ASSERT_EQ(running.get_future().wait_for(kLimit), std::future_status::ready);
  std::vector<Dropped> dropped;
  bool waiting_ran = false;
  lane->post_or_drop([&] { waiting_ran = true; }, [&](Dropped why) { dropped.push_back(why); });

  lane->cancel();
  EXPECT_EQ(dropped, std::vector<Dropped>{Dropped::stopped}) << "what waited is answered at once";
  lane->post_or_drop([&] { waiting_ran = true; }, [&](Dropped why) { dropped.push_back(why); });
  EXPECT_EQ(dropped, (std::vector<Dropped>{Dropped::stopped, Dropped::stopped}));
  lane.reset(); // joins: the running task has ended on its cancellation
  EXPECT_TRUE(saw_cancel);
  // A plain bool is enough, because it is read after the join.
  EXPECT_FALSE(waiting_ran);
}

TEST(Lane, ATaskThatThrowsIsLoggedAndTheLaneGoesOn) {
  test::LogCapture log;
  Lane lane({"test", 1});
  lane.post([] { throw std::runtime_error("broken"); });
  std::promise<void> next;
  // Proves that the thread survived the exception. As it runs after the failed task, the log line
  // is already there to be read.
  lane.post([&] { next.set_value(); });
  ASSERT_EQ(next.get_future().wait_for(kLimit), std::future_status::ready);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"[threads] a task on test failed: broken"});
}

// The hop to the main thread once its loop has stopped: nobody will ever run it there.
TEST(MainThreadCall, AnswersQuittingOnceTheLoopHasStoppedInsteadOfWaiting) {
  ManualMainThread main;
  std::atomic<bool> ran{false};
  auto waiting = std::async(std::launch::async, [&] {
    // The outcome is turned into text so that a call that ran and one given up can be told apart
    // by one comparison.
    try {
      main.call([&] { ran = true; });
      return std::string("ran");
    } catch (const QuittingError& e) {
      return std::string(e.what());
    }
  });
  // Without this wait the loop might stop first, and the test would cover a call made too late
  // instead of one already queued.
  main.wait_for_task(); // the call is queued
  main.stop_calls();
  ASSERT_EQ(waiting.wait_for(kLimit), std::future_status::ready);
  EXPECT_EQ(waiting.get(), "the application is quitting");
  main.run_pending();
  EXPECT_FALSE(ran) << "a hop given up must never run";
  auto later = std::async(std::launch::async, [&] { return main.call([] { return 1; }); });
  ASSERT_EQ(later.wait_for(kLimit), std::future_status::ready) << "a later hop answers at once";
  EXPECT_THROW(later.get(), QuittingError);
  EXPECT_EQ(main.call([] { return 2; }), 2) << "on the main thread itself it still runs";
}

TEST(MainThreadCall, AnswersAsBeforeWhileTheLoopRuns) {
  ManualMainThread main;
  auto answer = std::async(std::launch::async, [&] { return main.call([] { return 42; }); });
  main.wait_for_task();
  // The test's own thread plays the main thread: it runs the queued call here, which lets the
  // waiting thread have its answer.
  main.run_pending();
  ASSERT_EQ(answer.wait_for(kLimit), std::future_status::ready);
  EXPECT_EQ(answer.get(), 42);
}

TEST(Cancellation, AProgramIsKilledWhenItsWorkIsCancelled) {
  const CancelToken token = CancelToken::make();
  auto run = std::async(std::launch::async, [&] {
    // Set inside the worker, since a scope only counts for the thread that makes it.
    const CancelScope scope(token);
    return run_command_with_timeout({"/bin/sleep", {"600"}, std::chrono::minutes(20)});
  });
  // This may come before or after the program has started; the result has to be the same. The
  // sleep of 10 minutes and the limit of 20 are both far beyond the test's 10 seconds.
  token.cancel();
  ASSERT_EQ(run.wait_for(kLimit), std::future_status::ready);
  const ProgramResult result = run.get();
  EXPECT_EQ(result.failure, ProgramFailure::cancelled);
  EXPECT_EQ(result.message, "cancelled");
}

TEST(Cancellation, ATrickledTransferStopsWhenCancelled) {
  test::TricklingHttpServer server; // a byte now and then, for ever
  const CancelToken token = CancelToken::make();
  auto fetched = std::async(std::launch::async, [&] {
    const CancelScope scope(token);
    auto client = HttpClient::create({std::chrono::hours(1), false});
    // A client that could not be made answers true, so that the last check fails instead of taking
    // it for a cancelled transfer.
    return client ? client->get(server.url("/silent")).ok() : true;
  });
  ASSERT_TRUE(server.wait_for_requests(1, kLimit));
  token.cancel();
  ASSERT_EQ(fetched.wait_for(kLimit), std::future_status::ready) << "the transfer went on";
  EXPECT_FALSE(fetched.get());
}

} // namespace
} // namespace zorlan::core
