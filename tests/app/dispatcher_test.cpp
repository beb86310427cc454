/*
 * Drives a Dispatcher over small hand-written command tables and checks the exact replies it
 * gives. A request carries a command name, a window label and a body; the reply comes back through
 * a callback, during dispatch for a plain synchronous command and later for one that waits on an
 * executor. The pools are ManualExecutors, so queued work stands still until a test runs it, which
 * makes the order of answers something a test can state exactly. The ordering tests add a lane for
 * commands that touch the disk and a main thread that is also stepped by hand. The last test
 * leaves the dispatcher aside and checks which entries of the application's own command table are
 * marked for that lane.
 */
#include "app/commands/command_table.h"
#include "app/commands/dispatcher.h"
#include "core/json_read.h"
#include "support/app_fixture.h"
#include "support/log_capture.h"

#include <algorithm>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <optional>

namespace zorlan::app::commands {
namespace {

// One text argument that must be present: a body without `text`, or with null for it, is refused.
constexpr ArgSpec kEchoArgs[] = {{"text", ArgType::Text}};
// The third field marks an argument that may be missing or null, so `flag` is the one this command
// insists on. Bodies read arguments by their position here, `flag` being 1 and `ratio` 2;
// reordering the list means changing the indexes in the bound lambda as well.
constexpr ArgSpec kTypedArgs[] = {{"count", ArgType::U64, true},
                                  {"flag", ArgType::Bool},
                                  {"ratio", ArgType::F64, true},
                                  {"names", ArgType::TextList, true},
                                  {"small", ArgType::I32, true}};
// The last field names the record reader, and must equal the name given to add_record_reader in
// the fixture.
constexpr ArgSpec kRecordArgs[] = {{"pair", ArgType::Record, false, "Pair"}};

// Each row differs from its neighbours in what a test needs: the mode, what is injected, or the
// windows allowed. `main_only` brings its own refusal text, while `pet_or_ask` leaves it empty and
// gets a general one. `not_bound_yet` must stay without a body in the fixture, since two tests
// depend on its being in the table and unbound.
constexpr CommandSpec kTable[] = {
    {"echo_text", 1, Mode::Sync, kEchoArgs, kInjectNone, kAnyWindow, {}},
    {"typed_args", 1, Mode::Sync, kTypedArgs, kInjectNone, kAnyWindow, {}},
    {"slow_async", 1, Mode::Async, kEchoArgs, kInjectApp, kAnyWindow, {}},
    {"long_download", 1, Mode::Async, kEchoArgs, kInjectApp, kAnyWindow, {}},
    {"main_only", 1, Mode::Sync, {}, kInjectWindow, kMain, "only the main window may ask"},
    {"pet_or_ask", 1, Mode::Sync, {}, kInjectWindow, kPet | kAsk, {}},
    {"needs_state", 1, Mode::Sync, {}, kInjectState, kAnyWindow, {}},
    {"read_pair", 1, Mode::Sync, kRecordArgs, kInjectNone, kAnyWindow, {}},
    {"not_bound_yet", 1, Mode::Sync, kEchoArgs, kInjectNone, kAnyWindow, {}},
    {"throws_inside", 1, Mode::Sync, {}, kInjectNone, kAnyWindow, {}},
};

// The type that the "Pair" reader puts into its std::any; the body of `read_pair` has to ask for
// this same type.
struct Pair {
  std::string first, second;
};

// Binds a body to every row of kTable but `not_bound_yet`. The bodies answer with something the
// test can predict, such as their own text or the window's label, so a reply also shows which
// arguments and window reached the body.
class DispatcherTest : public testing::Test {
protected:
  // No transfer pool is passed, so the fixture offers the runtime pool and the blocking one.
  DispatcherTest() : dispatcher_(fixture_.app(), runtime_, kTable, &blocking_) {
    // The reader has to be registered before `read_pair` is bound below, because binding fails for
    // a command whose record has no reader.
    dispatcher_.add_record_reader("Pair", [](const core::json::Value& v) {
      auto items = core::json::read_string_list(v);
      // A list of one, such as ["only one"], ends here, and this message becomes the tail of the
      // rejection after the key and the command. The check also guards the two element reads that
      // follow.
      if (items.size() != 2) {
        core::json::fail(v, "expected two texts");
      }
      return std::any(Pair{items[0], items[1]});
    });
    // The quotes are added by hand and nothing is escaped, so the texts sent to this body must
    // hold no quotes, backslashes or control characters if the reply is to stay valid JSON.
    auto echo = [](Call& call) { return resolve("\"" + call.text(0) + "\""); };
    EXPECT_TRUE(dispatcher_.bind("echo_text", echo).ok());
    EXPECT_TRUE(dispatcher_.bind("slow_async", echo).ok());
    // The command is asynchronous like `slow_async`, but the lane sends its work to blocking_ and
    // not to runtime_.
    EXPECT_TRUE(dispatcher_.bind("long_download", echo, Lane::blocking).ok());
    EXPECT_TRUE(dispatcher_
                    .bind("typed_args",
                          [](Call& call) {
                            // Builds count/flag/ratio as one text. An optional argument is asked
                            // for with has() first and shows as "absent" when missing or null.
                            std::string out =
                                call.has(0) ? std::to_string(call.unsigned_integer(0)) : "absent";
                            out += call.boolean(1) ? "/true" : "/false";
                            // std::to_string writes a double with six decimals, so a ratio of 2
                            // shows as "2.000000".
                            out += call.has(2) ? "/" + std::to_string(call.number(2)) : "/absent";
                            return resolve("\"" + out + "\"");
                          })
                    .ok());
    for (const char* name : {"main_only", "pet_or_ask"}) {
      EXPECT_TRUE(
          dispatcher_.bind(name, [](Call& call) { return resolve("\"" + call.window() + "\""); })
              .ok());
    }
    EXPECT_TRUE(dispatcher_
                    .bind("needs_state",
                          [](Call& call) {
                            // The guard is a temporary that lives to the end of the full
                            // expression, so the settings stay locked until the number has been
                            // read and turned into text.
                            return resolve(
                                std::to_string((*call.state().settings.lock())->duration_seconds));
                          })
                    .ok());
    EXPECT_TRUE(
        dispatcher_
            .bind("read_pair",
                  [](Call& call) { return resolve("\"" + call.record<Pair>(0).second + "\""); })
            .ok());
    // The return type is spelled out because a lambda that does nothing but throw would be deduced
    // to return void.
    EXPECT_TRUE(dispatcher_
                    .bind("throws_inside",
                          [](Call&) -> Reply { throw std::runtime_error("broken invariant"); })
                    .ok());
  }

  // Dispatches and returns the reply, which synchronous and unknown commands give at once.
  Reply call(std::string name, std::string body = "{}", std::string window = "main") {
    // Stays empty unless the callback runs before dispatch returns, which is how a command that
    // was put on a pool by mistake is noticed.
    std::optional<Reply> reply;
    dispatcher_.dispatch({std::move(name), std::move(window), std::move(body)},
                         [&](Reply r) { reply = std::move(r); });
    EXPECT_TRUE(reply.has_value()) << "no answer before dispatch returned";
    // After a missing answer the caller still gets a failed reply reading "none", so the test goes
    // on to report its own mismatch without reading an empty optional.
    return reply.value_or(Reply{false, "none"});
  }

  // Refusals travel as JSON strings; this takes the quotes and escapes off so that they compare
  // with plain text. Anything that is not a JSON string comes back as it stands.
  static std::string text_of(const Reply& reply) {
    auto parsed = core::json::parse(reply.json);
    return parsed && parsed->is_string() ? parsed->as_string() : reply.json;
  }

  // The dispatcher is built from the fixture's app and both executors, so it is declared last:
  // members are built in this order and destroyed in reverse.
  test::AppFixture fixture_;
  core::ManualExecutor runtime_;
  core::ManualExecutor blocking_;
  Dispatcher dispatcher_;
};

TEST_F(DispatcherTest, UnknownAndUnboundNamesAnswerNotFound) {
  // Names match byte for byte: another case, a space at either end, a missing last letter and the
  // empty name all fail. A name that is in the table but has no body gets the same answer as one
  // that is not there.
  for (const char* name : {"no_such_command", "Echo_text", "ECHO_TEXT", "echo_text ", " echo_text",
                           "echo_tex", "", "not_bound_yet"}) {
    std::optional<Reply> reply;
    // The two results are separate: dispatch returns false for a command it cannot run, yet the
    // callback is still called with the text for the page.
    EXPECT_FALSE(dispatcher_.dispatch({name, "main", "{\"text\":\"x\"}"}, [&](Reply r) {
      reply = std::move(r);
    })) << name;
    ASSERT_TRUE(reply.has_value());
    EXPECT_FALSE(reply->ok);
    EXPECT_EQ(text_of(*reply), std::string("Command ") + name + " not found");
  }
}

TEST_F(DispatcherTest, ArgumentErrorsNameTheKeyAndTheCommand) {
  struct Case {
    const char* name;
    const char* body;
    const char* expected; // the whole rejection text
  };
  // Each row breaks one rule: a missing key, a wrong type, null for a required value, a key given
  // twice, or a number out of range. 2147483648 is one more than the largest 32-bit signed
  // integer. For a list the fault lies in an element, so ["a", 1] reports the integer 1 and not
  // the list. The text after the second colon in `read_pair` is the fixture reader's own.
  const Case cases[] = {
      {"echo_text", "{}",
       "invalid args `text` for command `echo_text`: command echo_text missing required key text"},
      {"echo_text", "{\"text\": 5}",
       "invalid args `text` for command `echo_text`: invalid type: integer `5`, expected a string"},
      {"echo_text", "{\"text\": null}",
       "invalid args `text` for command `echo_text`: invalid type: null, expected a string"},
      {"echo_text", "{\"text\": \"a\", \"text\": \"b\"}",
       "invalid args `text` for command `echo_text`: duplicate field `text`"},
      {"typed_args", "{\"count\": -1, \"flag\": true}",
       "invalid args `count` for command `typed_args`: invalid value: integer `-1`, expected u64"},
      {"typed_args", "{\"flag\": \"yes\"}",
       "invalid args `flag` for command `typed_args`: invalid type: string \"yes\", expected a "
       "boolean"},
      {"typed_args", "{\"flag\": true, \"names\": [\"a\", 1]}",
       "invalid args `names` for command `typed_args`: invalid type: integer `1`, expected a "
       "string"},
      {"typed_args", "{\"flag\": true, \"small\": 2147483648}",
       "invalid args `small` for command `typed_args`: invalid value: integer `2147483648`, "
       "expected i32"},
      {"read_pair", "{\"pair\": [\"only one\"]}",
       "invalid args `pair` for command `read_pair`: expected two texts"},
  };
  for (const Case& c : cases) {
    const Reply reply = call(c.name, c.body);
    EXPECT_FALSE(reply.ok) << c.body;
    EXPECT_EQ(text_of(reply), c.expected);
  }
  // The body has nine characters, so the parser meets the end of input at column 10. A body that
  // does not parse at all is still reported under the argument's key.
  EXPECT_EQ(text_of(call("echo_text", "{\"text\": ")),
            "invalid args `text` for command `echo_text`: syntax error while parsing value - "
            "unexpected end of input; expected '[', '{', or a literal at line 1 column 10");
}

// A key left out and a key set to null read the same. The third call also shows that an unknown
// key, `extra`, is ignored and that the integer 2 is accepted where a floating-point number is
// expected.
TEST_F(DispatcherTest, OptionalArgumentsMayBeOmittedOrNull) {
  EXPECT_EQ(call("typed_args", "{\"flag\": true}"), resolve("\"absent/true/absent\""));
  EXPECT_EQ(call("typed_args", "{\"flag\": false, \"count\": null, \"ratio\": null}"),
            resolve("\"absent/false/absent\""));
  EXPECT_EQ(call("typed_args", "{\"count\": 7, \"flag\": true, \"ratio\": 2, \"extra\": [1]}"),
            resolve("\"7/true/2.000000\""));
  EXPECT_EQ(call("read_pair", "{\"pair\": [\"a\", \"b\"]}"), resolve("\"b\""));
}

// A bytes payload has no keys to look up, so the refusal names the key that was wanted and says
// what kind of body came instead.
TEST_F(DispatcherTest, ARawBodyIsRefusedByCommandsWithArguments) {
  std::optional<Reply> reply;
  dispatcher_.dispatch({"echo_text", "main", RawBody{"\x01\x02"}}, [&](Reply r) { reply = r; });
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(text_of(*reply), "invalid args `text` for command `echo_text`: command echo_text "
                             "expected a value for key text but the IPC call used a bytes payload");
}

TEST_F(DispatcherTest, ALongAsynchronousCommandDoesNotDelayALaterSynchronousOne) {
  std::vector<std::string> answers;
  // One callback serves both commands, so the vector holds the answers in the order they were
  // given, not the order the requests were sent.
  auto record = [&](Reply r) { answers.push_back(r.json); };
  EXPECT_TRUE(dispatcher_.dispatch({"slow_async", "main", "{\"text\":\"slow\"}"}, record));
  EXPECT_TRUE(answers.empty()) << "the asynchronous command waits for the runtime pool";
  EXPECT_TRUE(dispatcher_.dispatch({"echo_text", "main", "{\"text\":\"quick\"}"}, record));
  EXPECT_EQ(answers, std::vector<std::string>{"\"quick\""});
  // run_all returns how many jobs it ran; 1 shows that the synchronous command put nothing on the
  // pool.
  EXPECT_EQ(runtime_.run_all(), 1U);
  EXPECT_EQ(answers, (std::vector<std::string>{"\"quick\"", "\"slow\""}));
}

TEST_F(DispatcherTest, BlockingCommandsRunOnTheirOwnPoolAndLeaveTheRuntimeFree) {
  std::vector<std::string> answers;
  auto record = [&](Reply r) { answers.push_back(r.json); };
  // The download is sent first and answers last, since its pool is run second: neither pool waits
  // for the other.
  dispatcher_.dispatch({"long_download", "main", "{\"text\":\"video\"}"}, record);
  dispatcher_.dispatch({"slow_async", "main", "{\"text\":\"revisions\"}"}, record);
  EXPECT_EQ(runtime_.run_all(), 1U) << "only the runtime command waits on the runtime pool";
  EXPECT_EQ(answers, std::vector<std::string>{"\"revisions\""});
  EXPECT_EQ(blocking_.run_all(), 1U);
  EXPECT_EQ(answers, (std::vector<std::string>{"\"revisions\"", "\"video\""}));
}

TEST_F(DispatcherTest, TransferCommandsRunOnTheTransferPoolOrTheBlockingOneWithoutIt) {
  auto echo = [](Call& call) { return resolve("\"" + call.text(0) + "\""); };
  core::ManualExecutor transfer;
  // The casts give both entries the same pointer type, which the braced list needs for its element
  // type to be deduced.
  for (core::Executor* transfer_pool :
       {static_cast<core::Executor*>(&transfer), static_cast<core::Executor*>(nullptr)}) {
    // A new dispatcher is needed in each round: the fixture's own has no transfer pool, and its
    // commands are already bound, which bind refuses to do twice. The executors are shared between
    // rounds, so each round has to leave them empty for the next one's counts to hold.
    Dispatcher lanes(fixture_.app(), runtime_, kTable, &blocking_, transfer_pool);
    ASSERT_TRUE(lanes.bind("long_download", echo, Lane::transfer).ok());
    ASSERT_TRUE(lanes.bind("slow_async", echo, Lane::blocking).ok());
    std::vector<std::string> answers;
    auto record = [&](Reply r) { answers.push_back(r.json); };
    lanes.dispatch({"long_download", "main", "{\"text\":\"video\"}"}, record);
    lanes.dispatch({"slow_async", "main", "{\"text\":\"paths\"}"}, record);
    // Both commands were bound to other lanes, so nothing falls to the runtime pool, although
    // `slow_async` uses it in the fixture.
    EXPECT_EQ(runtime_.run_all(), 0U);
    if (transfer_pool != nullptr) {
      EXPECT_EQ(blocking_.run_all(), 1U) << "only the blocking command waits on that pool";
      EXPECT_EQ(answers, std::vector<std::string>{"\"paths\""});
      EXPECT_EQ(transfer.run_all(), 1U);
      EXPECT_EQ(answers, (std::vector<std::string>{"\"paths\"", "\"video\""}));
    } else {
      // Both jobs now share one pool and answer in the order sent, the video before the paths. In
      // the other round the paths came first because the test ran that pool first.
      EXPECT_EQ(blocking_.run_all(), 2U)
          << "without a transfer pool downloads use the blocking one";
      EXPECT_EQ(answers, (std::vector<std::string>{"\"video\"", "\"paths\""}));
    }
  }
}

TEST_F(DispatcherTest, AsynchronousArgumentErrorsAnswerFromThePool) {
  std::optional<Reply> reply;
  dispatcher_.dispatch({"slow_async", "main", "{}"}, [&](Reply r) { reply = r; });
  // The missing key is not reported by dispatch itself: for an asynchronous command even the
  // argument error waits until the pool runs.
  EXPECT_FALSE(reply.has_value());
  runtime_.run_all();
  ASSERT_TRUE(reply.has_value());
  EXPECT_NE(text_of(*reply).find("missing required key text"), std::string::npos);
}

// The table's own text is used when it has one; otherwise the refusal is built from the allowed
// set, so kPet | kAsk reads "pet, ask", followed by the caller's label.
TEST_F(DispatcherTest, ReservedCommandsRefuseOtherWindows) {
  EXPECT_EQ(call("main_only", "{}", "main"), resolve("\"main\""));
  EXPECT_EQ(text_of(call("main_only", "{}", "ask")), "only the main window may ask");
  EXPECT_EQ(call("pet_or_ask", "{}", "ask"), resolve("\"ask\""));
  EXPECT_EQ(text_of(call("pet_or_ask", "{}", "report")),
            "Command pet_or_ask is only available to the pet, ask windows (called from report)");
  EXPECT_FALSE(call("pet_or_ask", "{}", "Pet").ok) << "labels match exactly";
}

TEST_F(DispatcherTest, StateMustBeRegisteredFirst) {
  // No Settings have been handed to the fixture yet, so the state cannot be injected and the
  // command is refused with a text naming both `state` and the command.
  const Reply before = call("needs_state");
  EXPECT_FALSE(before.ok);
  EXPECT_NE(text_of(before).find("`state`"), std::string::npos);
  EXPECT_NE(text_of(before).find("needs_state"), std::string::npos);
  // From here the same binding works: the state is looked up at each call, not when the body was
  // bound. The 30 is the duration in a default Settings.
  fixture_.manage(Settings{});
  EXPECT_EQ(call("needs_state"), resolve("30"));
}

TEST_F(DispatcherTest, AFailingBodyStillAnswers) {
  // The capture has to exist before the call, since the test counts the line written while the
  // command fails.
  test::LogCapture log;
  const Reply reply = call("throws_inside");
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(text_of(reply), "command throws_inside failed: broken invariant");
  ASSERT_EQ(log.lines().size(), 1U);
}

TEST_F(DispatcherTest, BindingChecksItsCommand) {
  auto noop = [](Call&) { return resolve_null(); };
  EXPECT_FALSE(dispatcher_.bind("no_such_command", noop).ok());
  // The fixture has already bound this name, and a second body does not replace the first.
  EXPECT_FALSE(dispatcher_.bind("echo_text", noop).ok()) << "bound twice";
  // Built without record readers, so `read_pair` fails here for that reason alone; the fixture
  // binds the same command with success.
  Dispatcher fresh(fixture_.app(), runtime_, kTable);
  EXPECT_FALSE(fresh.bind("read_pair", noop).ok()) << "no reader for its record";
  EXPECT_TRUE(fresh.bind("not_bound_yet", noop).ok());
  EXPECT_TRUE(fresh.is_bound("not_bound_yet"));
}

// A command that only reads memory, and one whose body touches the disk.
constexpr CommandSpec kOrderedTable[] = {
    {"read_memory", 1, Mode::Sync, kEchoArgs, kInjectNone, kAnyWindow, {}},
    {"write_the_file", 1, Mode::Sync, kEchoArgs, kInjectNone, kAnyWindow, {}, 0, 0, true},
};

// A window's synchronous commands take effect in the order sent, although the ones that touch
// the disk run on the lane: a later one waits for them, whichever kind it is; other windows do
// not wait.
TEST(DispatcherOrder, AWindowsLaterCommandsWaitForItsCommandOnTheLane) {
  test::AppFixture fixture;
  core::ManualExecutor runtime;
  core::ManualExecutor lane;
  // The fixture's own main thread, stepped by hand: work posted to it waits for run_pending.
  core::ManualMainThread& main = fixture.desktop_.manual_main_thread();
  Dispatcher dispatcher(fixture.app(), runtime, kOrderedTable);
  dispatcher.run_disk_commands_on(lane, main);
  // `ran` is filled when a body runs and `answered` when its reply is delivered, so the two can be
  // checked apart.
  std::vector<std::string> ran;
  std::vector<std::string> answered;
  for (const char* name : {"read_memory", "write_the_file"}) {
    ASSERT_TRUE(dispatcher
                    .bind(name,
                          [&ran](Call& call) {
                            ran.push_back(call.text(0));
                            return resolve("\"" + call.text(0) + "\"");
                          })
                    .ok());
  }
  // The doubled braces are fmt's escapes for single ones, so the text a gives {"text":"a"}.
  auto send = [&](const char* name, const char* window, const char* text) {
    dispatcher.dispatch({name, window, fmt::format(R"({{"text":"{}"}})", text)},
                        [&answered](Reply r) { answered.push_back(r.json); });
  };

  send("write_the_file", "main", "a");
  send("read_memory", "main", "b");
  send("read_memory", "pet", "c");
  send("write_the_file", "main", "d");
  // Of the four requests only c has run. a is on the lane, and b and d are held behind it in
  // main's queue, though b could have run at once on its own; pet has no queue to wait for.
  EXPECT_EQ(ran, std::vector<std::string>{"c"}) << "main's own commands wait for the lane";
  EXPECT_EQ(lane.pending(), 1U) << "one of a window's commands on the lane at a time";

  // Running a on the lane does not start b: the rest of the queue moves on when the main thread is
  // next stepped. That step runs b in place and then puts d on the lane, which is why the lane has
  // one job again.
  ASSERT_TRUE(lane.run_one());
  EXPECT_EQ(ran, (std::vector<std::string>{"c", "a"}));
  EXPECT_EQ(main.run_pending(), 1U) << "the main thread takes the window's queue back";
  EXPECT_EQ(ran, (std::vector<std::string>{"c", "a", "b"}));
  EXPECT_EQ(lane.run_all(), 1U);
  // Lets the main thread learn that d has finished. With the queue empty, e then runs inside its
  // own dispatch.
  main.run_pending();
  send("read_memory", "main", "e");
  EXPECT_EQ(ran, (std::vector<std::string>{"c", "a", "b", "d", "e"}));
  EXPECT_EQ(answered, (std::vector<std::string>{R"("c")", R"("a")", R"("b")", R"("d")", R"("e")"}));
}

// Without a lane, as in headless tools, every synchronous command answers where dispatched.
TEST(DispatcherOrder, WithoutALaneDiskCommandsRunWhereDispatched) {
  test::AppFixture fixture;
  core::ManualExecutor runtime;
  Dispatcher dispatcher(fixture.app(), runtime, kOrderedTable);
  ASSERT_TRUE(
      dispatcher.bind("write_the_file", [](Call& call) { return resolve("\"" + call.text(0) + "\""); })
          .ok());
  std::optional<Reply> reply;
  dispatcher.dispatch({"write_the_file", "main", R"({"text":"now"})"},
                      [&reply](Reply r) { reply = std::move(r); });
  // An empty optional is unequal to any reply, so this also proves that the answer came before
  // dispatch returned.
  EXPECT_EQ(reply, resolve(R"("now")"));
}

TEST(CommandTableLanes, DiskCommandsAreSynchronousAndTheRestStayOnTheMainThread) {
  std::vector<std::string_view> on_lane;
  // Goes through the application's whole table, so a new asynchronous command marked for the lane
  // fails here by name.
  for (const CommandSpec& spec : command_table()) {
    if (spec.on_lane) {
      EXPECT_EQ(spec.mode, Mode::Sync) << spec.name;
      on_lane.push_back(spec.name);
    }
  }
  // A sample of each kind: settings, the account's cache, media, the heartbeat, and reads that
  // the windows poll, which must stay on the main thread. (The account purge is asynchronous.)
  for (std::string_view name : {"set_locale", "show_pet", "get_user_pet_cache",
                                "import_pet_video_path", "set_app_heartbeat_user_id"}) {
    EXPECT_NE(std::ranges::find(on_lane, name), on_lane.end()) << name;
  }
  for (std::string_view name : {"get_settings", "get_reminder_delivery_presentation",
                                "begin_pet_window_drag", "get_pet_asset_cache_revisions"}) {
    EXPECT_EQ(std::ranges::find(on_lane, name), on_lane.end()) << name;
  }
}

} // namespace
} // namespace zorlan::app::commands
