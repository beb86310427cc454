// The dispatcher's lanes, budgets and answers, with manual executors and a manual clock: what
// waits where, what never starts, what a quitting application answers.

#include "app/commands/dispatcher.h"
#include "core/cancellation.h"
#include "core/json_read.h"
#include "core/main_thread.h"
#include "support/app_fixture.h"

#include <fmt/format.h>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace zorlan::app::commands {
namespace {
using namespace std::chrono_literals;

// Tests bind handlers to these names. All are asynchronous except sync_only, which is there to
// show that a deferred handler is refused for it.
constexpr CommandSpec kTable[] = {
    {"sign_in_wait", 11, Mode::Async, {}, kInjectNone, kAnyWindow, {}},
    {"download_job", 5, Mode::Async, {}, kInjectNone, kAnyWindow, {}},
    {"keying_job", 5, Mode::Async, {}, kInjectNone, kAnyWindow, {}},
    {"device_job", 7, Mode::Async, {}, kInjectNone, kAnyWindow, {}},
    {"save_drag_end", 3, Mode::Async, {}, kInjectNone, kAnyWindow, {}},
    {"budgeted", 7, Mode::Async, {}, kInjectApp, kAnyWindow, {}},
    {"large_answer", 7, Mode::Async, {}, kInjectNone, kAnyWindow, {}},
    {"hops_to_main", 3, Mode::Async, {}, kInjectNone, kAnyWindow, {}},
    {"answers_later", 7, Mode::Async, {}, kInjectNone, kAnyWindow, {}},
    {"sync_only", 1, Mode::Sync, {}, kInjectNone, kAnyWindow, {}},
};

// Unwraps a JSON string so that messages can be compared without quotes and escapes. Anything else
// comes back as raw JSON, which makes a failed comparison show the actual answer.
std::string text_of(const Reply& reply) {
  auto parsed = core::json::parse(reply.json);
  return parsed && parsed->is_string() ? parsed->as_string() : reply.json;
}

// An executor that has no room, or has stopped, for every task.
class RefusingExecutor final : public core::Executor {
public:
  explicit RefusingExecutor(core::Dropped why) : why_(why) {}
  // Discards the task without telling anyone, so a dispatcher that used plain post() here would
  // leave its caller without an answer.
  void post(std::function<void()>) override {}
  // Reports the drop at once, inside the call, and never runs the task.
  void post_or_drop(std::function<void()>, std::function<void(core::Dropped)> dropped) override {
    dropped(why_);
  }

private:
  core::Dropped why_;
};

// Every lane is a manual executor, so dispatched work stays queued until a test runs it, and the
// queues can be counted in between. The short and transfer lanes are given to the dispatcher's
// constructor; the other three are set in this one.
class DispatcherLanes : public ::testing::Test {
protected:
  DispatcherLanes() {
    dispatcher_.set_lane(Lane::waits, waits_);
    dispatcher_.set_lane(Lane::heavy, heavy_);
    dispatcher_.set_lane(Lane::device, device_);
  }

  // Dispatches, and collects the answer whenever it comes.
  std::shared_ptr<std::optional<Reply>> send(std::string name, std::string body = "{}") {
    // The slot is shared with the reply callback, so it stays valid for an answer that comes late.
    // An empty optional means that no answer has come yet.
    auto reply = std::make_shared<std::optional<Reply>>();
    dispatcher_.dispatch({std::move(name), "main", std::move(body)},
                         [reply](Reply r) { *reply = std::move(r); });
    return reply;
  }

  // The text is put between quotes without escaping, so it must not contain characters that JSON
  // would need escaped.
  static Handler answering(std::string text) {
    return [text](Call&) { return resolve("\"" + text + "\""); };
  }

  test::AppFixture fixture_;
  core::ManualExecutor runtime_;
  core::ManualExecutor short_;
  core::ManualExecutor waits_;
  core::ManualExecutor transfer_;
  core::ManualExecutor heavy_;
  core::ManualExecutor device_;
  // Declared last because it is built from the application and the executors above. Members are
  // destroyed in reverse order, so the dispatcher also goes before them.
  Dispatcher dispatcher_{fixture_.app(), runtime_, kTable, &short_, &transfer_};
};

// Six sign-ins waiting for their browser, six downloads, six keying runs and six device tools
// at once: the end of a drag still finds its lane free and answers.
TEST_F(DispatcherLanes, SlowWorkOnItsOwnLanesNeverHoldsShortWork) {
  ASSERT_TRUE(dispatcher_.bind("sign_in_wait", answering("signed in"), Lane::waits).ok());
  ASSERT_TRUE(dispatcher_.bind("download_job", answering("downloaded"), Lane::transfer).ok());
  ASSERT_TRUE(dispatcher_.bind("keying_job", answering("keyed"), Lane::heavy).ok());
  ASSERT_TRUE(dispatcher_.bind("device_job", answering("listed"), Lane::device).ok());
  // Lane::blocking is the lane served by short_, as the pending count below shows.
  ASSERT_TRUE(dispatcher_.bind("save_drag_end", answering("saved"), Lane::blocking).ok());

  std::vector<std::shared_ptr<std::optional<Reply>>> slow;
  for (int i = 0; i < 6; ++i) {
    for (const char* name : {"sign_in_wait", "download_job", "keying_job", "device_job"}) {
      slow.push_back(send(name));
    }
  }
  // Sent after the 24 slow calls, so it would queue behind them if they shared its lane.
  const auto saved = send("save_drag_end");
  EXPECT_EQ(short_.pending(), 1U) << "only the save waits on the short lane";
  ASSERT_TRUE(short_.run_one());
  EXPECT_EQ(*saved, resolve("\"saved\""));

  for (core::ManualExecutor* lane : {&waits_, &transfer_, &heavy_, &device_}) {
    EXPECT_EQ(lane->pending(), 6U);
  }
  // Calls bound to a lane go straight to it and leave nothing on the runtime executor.
  EXPECT_EQ(runtime_.pending(), 0U);
  for (const auto& reply : slow) {
    EXPECT_FALSE(reply->has_value()) << "slow work ran meanwhile";
  }
}

TEST_F(DispatcherLanes, AnAbsentLaneFallsBackToTheShortOne) {
  // This dispatcher has a short lane but no transfer lane and no set_lane() calls, so heavy work
  // has to end up in short_.
  Dispatcher plain(fixture_.app(), runtime_, kTable, &short_);
  ASSERT_TRUE(plain.bind("keying_job", answering("keyed"), Lane::heavy).ok());
  std::optional<Reply> reply;
  plain.dispatch({"keying_job", "main", "{}"}, [&](Reply r) { reply = std::move(r); });
  EXPECT_EQ(short_.run_all(), 1U);
  EXPECT_EQ(reply, resolve("\"keyed\""));
}

// A caller's budget counts from the call's arrival: spent while waiting for the lane, the body
// never runs; spent while running, the body's work sees its cancellation.
TEST_F(DispatcherLanes, ABudgetSpentWhileWaitingMeansTheCallNeverStarts) {
  int runs = 0;
  // The handler captures this and runs by reference, so the loop below can change them for each
  // case without binding again.
  std::optional<std::chrono::milliseconds> run_for;
  ASSERT_TRUE(dispatcher_
                  .bind(
                      "budgeted",
                      [&](Call&) {
                        ++runs;
                        const bool before = core::cancellation_requested();
                        if (run_for) {
                          // Moving the clock inside the body stands for time spent working, so the
                          // two readings around it show whether the budget ran out meanwhile.
                          fixture_.clock_.advance(*run_for);
                        }
                        const bool after = core::cancellation_requested();
                        return resolve(fmt::format("\"{}/{}\"", before, after));
                      },
                      Lane::device)
                  .ok());
  struct Case {
    const char* body;
    std::chrono::milliseconds queued;
    std::optional<std::chrono::milliseconds> running;
    Reply expected;
    int runs;
  };
  // With a budget of 1000 ms, 999 ms in the queue still lets the body run, while exactly 1000 ms
  // counts as spent and gives the timeout with no run. Waiting 400 ms and running 600 ms reaches
  // the limit inside the body: cancellation turns from false to true, yet the handler's own answer
  // is kept. A missing or null budget sets no limit, even after an hour.
  const Case cases[] = {
      {R"({"invocationTimeoutMs":1000})", 999ms, std::nullopt, resolve("\"false/false\""), 1},
      {R"({"invocationTimeoutMs":1000})", 1000ms, std::nullopt,
       reject_record(R"({"code":"timeout","message":"invocation exceeded 1000ms"})"), 0},
      {R"({"invocationTimeoutMs":1000})", 400ms, 600ms, resolve("\"false/true\""), 1},
      {R"({})", 1h, 1h, resolve("\"false/false\""), 1},
      {R"({"invocationTimeoutMs":null})", 1h, std::nullopt, resolve("\"false/false\""), 1},
  };
  for (const Case& c : cases) {
    runs = 0;
    run_for = c.running;
    const auto reply = send("budgeted", c.body);
    // The clock moves after dispatch and before the lane runs, so this time counts as waiting.
    fixture_.clock_.advance(c.queued);
    ASSERT_TRUE(device_.run_one());
    EXPECT_EQ(*reply, c.expected) << c.body << " after " << c.queued.count() << " ms";
    EXPECT_EQ(runs, c.runs) << c.body;
  }
  const auto wrong = send("budgeted", R"({"invocationTimeoutMs":"soon"})");
  // The count of tasks run is not checked, so the test does not depend on whether the bad argument
  // is refused at dispatch or on the lane.
  device_.run_all();
  EXPECT_TRUE(
      text_of(wrong->value())
          .starts_with("invalid args `invocationTimeoutMs` for command `budgeted`: invalid type"));
}

TEST_F(DispatcherLanes, AnAnswerTooLargeForTheBridgeIsReplacedByAnError) {
  // Captured by reference, so one handler can answer at the limit and then just over it. The
  // handler takes off two for the quotes, so size is the length of the whole JSON text.
  std::size_t size = 0;
  ASSERT_TRUE(dispatcher_
                  .bind("large_answer",
                        [&](Call&) { return resolve("\"" + std::string(size - 2, 'a') + "\""); })
                  .ok());
  size = kMaxAnswerBytes;
  auto reply = send("large_answer");
  // The command was bound without a lane, so its work waits on the runtime executor.
  runtime_.run_all();
  EXPECT_TRUE(reply->value().ok);
  EXPECT_EQ(reply->value().json.size(), kMaxAnswerBytes);

  size = kMaxAnswerBytes + 1;
  reply = send("large_answer");
  runtime_.run_all();
  EXPECT_EQ(text_of(reply->value()),
            "Command large_answer answered 16777217 bytes, more than the 16777216 an answer "
            "may carry");
}

TEST_F(DispatcherLanes, AHopAfterTheMainLoopStoppedAnswersThatTheApplicationIsQuitting) {
  // A main thread that is not this one, whose loop has ended.
  auto main = std::async(std::launch::async, [] {
                // The explicit launch policy matters: with the default one, get() could run the
                // lambda on this thread, and the object would then be created here.
                return std::make_unique<core::ManualMainThread>();
              }).get();
  // The loop is stopped before the command is sent, so the handler's call() comes too late.
  main->stop_calls();
  bool hopped = false;
  ASSERT_TRUE(dispatcher_
                  .bind("hops_to_main",
                        [&](Call&) {
                          main->call([&] { hopped = true; });
                          return resolve_null();
                        })
                  .ok());
  const auto reply = send("hops_to_main");
  runtime_.run_all();
  // The handler ends with resolve_null(), yet the expected answer is an error: a hop that was
  // turned away must not look like success to the page.
  EXPECT_EQ(*reply, reject("the application is quitting"));
  // Running whatever is left shows that the refused hop was not kept for later.
  main->run_pending();
  EXPECT_FALSE(hopped);
}

TEST_F(DispatcherLanes, ALaneThatTurnsACallAwayStillAnswersIt) {
  for (const auto& [why, text] :
       {std::pair{core::Dropped::full,
                  "Command device_job refused: too many calls wait for their turn; try again "
                  "later"},
        std::pair{core::Dropped::stopped, "the application is quitting"}}) {
    // Declared before the dispatcher that uses it, so it is destroyed after it.
    RefusingExecutor refusing(why);
    Dispatcher refused(fixture_.app(), runtime_, kTable);
    refused.set_lane(Lane::device, refusing);
    ASSERT_TRUE(refused.bind("device_job", answering("listed"), Lane::device).ok());
    std::optional<Reply> reply;
    refused.dispatch({"device_job", "main", "{}"}, [&](Reply r) { reply = std::move(r); });
    // No executor is run before this check: the refusal arrives during dispatch. A full lane names
    // the command and invites another try, while a stopped one gives the same text as a late hop.
    EXPECT_EQ(reply, reject(text));
  }
}

TEST_F(DispatcherLanes, ADeferredCommandAnswersOnceWhenItsEventComes) {
  EXPECT_FALSE(dispatcher_.bind_deferred("sync_only", [](Call&, ReplyFn) {}).ok())
      << "a synchronous command answers before dispatch returns";

  std::vector<ReplyFn> kept;
  ASSERT_TRUE(dispatcher_
                  .bind_deferred("answers_later",
                                 [&](Call&, ReplyFn answer) { kept.push_back(std::move(answer)); })
                  .ok());
  const auto first = send("answers_later");
  const auto dropped = send("answers_later");
  runtime_.run_all();
  ASSERT_EQ(kept.size(), 2U);
  // The handler has already returned, having only stored its answer function, so the call is open
  // without any queued work.
  EXPECT_FALSE(first->has_value()) << "nothing holds a thread until the event comes";
  kept[0](resolve("\"done\""));
  kept[0](resolve("\"again\""));
  EXPECT_EQ(*first, resolve("\"done\"")) << "only the first answer counts";
  // Removes the second call's answer function unused. Its destruction is what triggers the error
  // reply, so a handler that keeps a copy elsewhere would hold that reply back.
  kept.pop_back(); // its handler lost the answer: the page is still answered
  EXPECT_EQ(*dropped, reject("Command answers_later ended without an answer"));
}

} // namespace
} // namespace zorlan::app::commands
