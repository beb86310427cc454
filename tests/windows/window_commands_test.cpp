/*
 * Sends window commands as JSON text through a dispatcher and checks the reply, an ok flag with
 * JSON text, that comes back through a callback. Each test first puts the fixture's state in
 * place, then binds the window commands to a dispatcher over the full command table, and only then
 * dispatches. The second test runs its calls as one sequence on a single fixture, so later answers
 * and the final window state depend on earlier calls.
 */
#include "app/commands/command_table.h"
#include "app/commands/dispatcher.h"
#include "core/executor.h"
#include "pet_window_fixture.h"
#include "windows/window_commands.h"

#include <gtest/gtest.h>

namespace zorlan::windows {
namespace {

using app::commands::Reply;

TEST(WindowCommands, SetPetScaleAnswersTheMutationResultFromAnyWindow) {
  test::PetWindowFixture f;
  f.manage(app::Settings{});
  core::ManualExecutor runtime;
  app::commands::Dispatcher dispatcher(f.app(), runtime, app::commands::command_table());
  ASSERT_TRUE(bind_window_commands(dispatcher, f.hooks_).ok());

  // The second and third rounds set the scale it already has, and must still answer with the full
  // result.
  for (const char* window : {"main", "pet", "ask"}) {
    SCOPED_TRACE(window);
    std::optional<Reply> reply;
    dispatcher.dispatch({"set_pet_scale", window, R"({"scale":0.5})"},
                        [&](Reply r) { reply = std::move(r); });
    // The reply has to be there as soon as dispatch returns, since nothing here runs the executor.
    ASSERT_TRUE(reply.has_value());
    EXPECT_TRUE(reply->ok) << reply->json;
    EXPECT_TRUE(reply->json.starts_with(R"({"accountUid":null,"settings":{)")) << reply->json;
    EXPECT_NE(reply->json.find(R"("petScale":0.5)"), std::string::npos) << reply->json;
  }

  std::optional<Reply> refused;
  // A string in place of the number must still be answered, with a failure rather than silence.
  dispatcher.dispatch({"set_pet_scale", "main", R"({"scale":"big"})"},
                      [&](Reply r) { refused = std::move(r); });
  ASSERT_TRUE(refused.has_value());
  EXPECT_FALSE(refused->ok);
}

} // namespace
} // namespace zorlan::windows

namespace zorlan::windows {
namespace {

TEST(WindowCommands, ThePetCommandsReadTheirArgumentsAndAnswerInTheirForms) {
  test::PetWindowFixture f;
  f.manage_with_local_pet();
  core::ManualExecutor runtime;
  app::commands::Dispatcher dispatcher(f.app(), runtime, app::commands::command_table());
  ASSERT_TRUE(bind_window_commands(dispatcher, f.hooks_).ok());
  const auto call = [&](const char* name, const char* window, const char* body) {
    std::optional<Reply> reply;
    dispatcher.dispatch({name, window, body}, [&](Reply r) { reply = std::move(r); });
    // A command may leave work for the main thread, which the fixture's desktop holds until it is
    // run here. The reply is checked only afterwards.
    f.desktop_.manual_main_thread().run_pending();
    EXPECT_TRUE(reply.has_value()) << name;
    return reply.value_or(Reply{false, "no reply"});
  };

  struct Case {
    const char* name;
    const char* window;
    const char* body;
    Reply expected;
  };
  // The order of the rows matters: the move-in target set from the main window is what the pet
  // window reads in the next row. A renderer report for another pet is a successful call that
  // answers a mismatch, while a return place sent from the main window is an error.
  const Case cases[] = {
      {"set_pet_input_ready", "pet", R"({"ready":true})", {true, "null"}},
      {"set_pet_renderer_ready",
       "pet",
       R"({"petId":"mochi","assetStateId":"0123abcd","generation":1,"ready":false,"stage":"target","preservePresentedFrame":false})",
       {true, R"("applied")"}},
      {"set_pet_renderer_ready",
       "pet",
       R"({"petId":"mochi","assetStateId":"0123abcd","generation":1,"ready":true,"stage":null,"preservePresentedFrame":false})",
       {true, R"("applied")"}},
      {"set_pet_renderer_ready",
       "pet",
       R"({"petId":"other","assetStateId":"0123abcd","generation":2,"ready":true,"preservePresentedFrame":false})",
       {true, R"("active_pet_mismatch")"}},
      {"set_pet_hint_input_regions", "pet", R"({"regions":[[1,2,3,4]]})", {true, "null"}},
      {"set_pet_hint_input_regions", "pet", R"({"regions":null})", {true, "null"}},
      {"set_pet_move_in_target", "main", R"({"petId":"other","requestId":3})", {true, "true"}},
      {"get_pet_move_in_target", "pet", "{}", {true, R"({"petId":"other","requestId":3})"}},
      {"reassert_pet_window", "ask", "{}", {true, "null"}},
      {"return_pet_window_to", "pet", R"({"x":40,"y":60})", {true, "true"}},
      {"return_pet_window_to",
       "main",
       R"({"x":40,"y":60})",
       {false, R"("the pet's return place can only be set by the pet window")"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.body);
    EXPECT_EQ(call(c.name, c.window, c.body), c.expected);
  }
  EXPECT_TRUE(f.desktop_.window("pet").visible);
  // The pet must end the sequence taking the cursor as well as being visible.
  EXPECT_FALSE(f.desktop_.window("pet").ignores_cursor);

  // An unknown stage and a malformed region are argument errors, before any body runs.
  EXPECT_FALSE(
      call(
          "set_pet_renderer_ready", "pet",
          R"({"petId":"mochi","assetStateId":"0123abcd","generation":3,"ready":true,"stage":"drawn","preservePresentedFrame":false})")
          .ok);
  // A region has to be a list like [1,2,3,4], so an object is refused.
  EXPECT_FALSE(call("set_pet_hint_input_regions", "pet", R"({"regions":[{"x":1}]})").ok);

  // Hiding comes first and showing last, so the pet ends visible whatever the toggle between them
  // did.
  for (const char* name : {"hide_pet", "toggle_pet", "show_pet"}) {
    SCOPED_TRACE(name);
    const Reply reply = call(name, "main", "{}");
    EXPECT_TRUE(reply.ok) << reply.json;
    EXPECT_TRUE(reply.json.starts_with(R"({"accountUid":null,"settings":{)")) << reply.json;
  }
  EXPECT_TRUE(f.desktop_.window("pet").visible);
}

} // namespace
} // namespace zorlan::windows
