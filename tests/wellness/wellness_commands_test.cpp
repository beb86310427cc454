// The commands as the pages call them: arguments, answers as JSON, and the pet's return
// answered from the main thread after the hand-off's wait.

#include "app/commands/command_table.h"
#include "support/dispatch_reply.h"
#include "wellness/wellness_commands.h"
#include "wellness_steps.h"

#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

namespace zorlan::wellness {
namespace {

using app::commands::Reply;

// The tests are plain TESTs that build this as a local object, so its members are public. The base
// is built first, which is why context_ and app() can be used here.
class Commands : public test::OverlayFixture {
public:
  Commands() { EXPECT_TRUE(bind_wellness_commands(dispatcher_, context_).ok()); }
  Reply call(std::string name, std::string body = "{}") {
    return test::dispatch_and_run(dispatcher_, runtime_, {std::move(name), "pet", std::move(body)});
  }

  core::ManualExecutor runtime_;
  app::commands::Dispatcher dispatcher_{app(), runtime_, app::commands::command_table()};
};

TEST(WellnessCommands, AnswerJsonTextsAndTheRecord) {
  Commands f;
  EXPECT_EQ(f.call("get_screensaver_state"),
            (Reply{true, app::screensaver_state_json(app::ScreensaverState{})}));
  // Builds a JSON array: paths is one character long before the first clip, so only later clips
  // get a comma, as in ["a","b"]. The clips are not escaped, so their paths must hold no quote or
  // backslash.
  std::string paths = "[";
  for (const std::string& clip : f.clips_) {
    paths += (paths.size() > 1 ? ",\"" : "\"") + clip + "\"";
  }
  paths += "]";
  // The first break takes generation 1, and the requests below name that number; they follow the
  // order the record demands: release, present, acknowledge, hide.
  EXPECT_EQ(f.call("show_wellness", R"({"eventId":"co-breathe","petId":"mochi","title":"",)"
                                    R"("description":"","videoPaths":)" +
                                        paths + "}"),
            (Reply{true, "1"}));
  EXPECT_EQ(f.call("release_wellness_presentation", R"({"generation":1})"), (Reply{true, "null"}));
  EXPECT_EQ(f.call("present_wellness", R"({"generation":1})"), (Reply{true, R"("accepted")"}));
  EXPECT_EQ(f.call("acknowledge_wellness_visible_frame", R"({"generation":1})"),
            (Reply{true, R"("accepted")"}));
  // The generation is right but the overlay shows a break, so the screensaver's hide is refused;
  // the break goes on, as the accepted hide_wellness after it shows.
  EXPECT_EQ(f.call("hide_screensaver", R"({"generation":1})"), (Reply{true, R"("wrong_mode")"}));
  EXPECT_EQ(f.call("hide_wellness", R"({"generation":1})"), (Reply{true, R"("accepted")"}));
  EXPECT_EQ(f.call("preview_screensaver"), (Reply{true, "null"}))
      << "an ended break no longer blocks a preview";
  EXPECT_EQ(f.call("present_screensaver", R"({"generation":1})"),
            (Reply{true, R"("stale_generation")"}));
  EXPECT_EQ(f.call("show_wellness", R"({"eventId":"nap","petId":"mochi","title":"",)"
                                    R"("description":"","videoPaths":[]})"),
            (Reply{false, R"("invalid wellness event id: nap")"}));
}

TEST(WellnessCommands, RestoreAnswersFromTheMainThreadOnceTheWaitIsOver) {
  Commands f;
  const std::uint64_t g = test::acknowledged_break(f);
  ASSERT_TRUE(hide_wellness_generation(f.context_, g).ok());
  f.settle(); // so that the next task on the main thread is the command's hop
  // A real worker thread runs the command, so this thread can act as the main thread: it waits for
  // the hop, runs it and moves the clock.
  core::ThreadPool runtime(1, "test-runtime");
  app::commands::Dispatcher dispatcher(f.app(), runtime, app::commands::command_table());
  ASSERT_TRUE(bind_wellness_commands(dispatcher, f.context_).ok());
  std::mutex mutex;
  std::condition_variable answered;
  std::optional<Reply> reply;
  dispatcher.dispatch({"restore_pet_after_wellness", "pet", R"({"generation":null})"},
                      [&](Reply r) {
                        std::lock_guard lock(mutex);
                        reply = std::move(r);
                        // Notifying under the lock keeps the waiting test from returning and
                        // destroying answered while notify_all still runs.
                        answered.notify_all();
                      });
  f.desktop_.manual_main_thread().wait_for_task(); // the hop to the main thread
  f.settle();
  {
    std::lock_guard lock(mutex);
    EXPECT_FALSE(reply) << "not before the wait";
  }
  f.advance(kWellnessHandoffWait);
  std::unique_lock lock(mutex);
  // The predicate also covers a reply that came before this wait began, when the notification is
  // already past.
  answered.wait(lock, [&] { return reply.has_value(); });
  EXPECT_EQ(*reply, (Reply{true, "true"}));
  EXPECT_FALSE(f.overlay_visible());
}

} // namespace
} // namespace zorlan::wellness
