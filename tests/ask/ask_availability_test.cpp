/*
 * Sends the Ask commands through the dispatcher and the command table, as a window would, and
 * checks the JSON replies together with the effects on the fixture. Commands binds the handlers to
 * the fixture's objects and turns the dispatcher's callback into a return value. The first tests
 * follow the availability flag, which the menu, the reminders and the native state events depend
 * on; the last one sends the panel's commands in a row through a single fixture.
 */
#include "app/commands/command_table.h"
#include "app/commands/dispatcher.h"
#include "ask/ask_commands.h"
#include "ask_fixture.h"
#include "windows/main_window_hooks.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace zorlan::ask {
namespace {

using app::commands::Reply;
using Ids = std::vector<std::string>;

const Ids kFour{"open_app", "toggle_pet", "pet_scale", "quit"};
// The same menu with open_ask in second place. The lists are compared whole, so the position of
// the item is checked along with its presence.
const Ids kFive{"open_app", "open_ask", "toggle_pet", "pet_scale", "quit"};

struct Commands {
  explicit Commands(test::AskFixture& f)
      : f_(f), dispatcher(f.app(), runtime, app::commands::command_table()) {
    // EXPECT and not ASSERT, since gtest's fatal assertions return from the function and cannot be
    // used in a constructor.
    EXPECT_TRUE(bind_ask_commands(dispatcher, {f.reminders, f.keys, f.ask, f.pet_hooks,
                                               windows::unbuilt_main_window_hooks(), f.edge_resize})
                    .ok());
  }
  // Expects the callback to have run by the time dispatch returns. Nothing in these tests runs the
  // runtime executor, so a command that left its answer to it would fail here, and the caller
  // would get a reply that is not ok instead of an empty optional.
  Reply call(const char* name, const char* window, const char* body = "{}") {
    std::optional<Reply> reply;
    dispatcher.dispatch({name, window, body}, [&](Reply r) { reply = std::move(r); });
    EXPECT_TRUE(reply.has_value()) << name << " answered later than at once";
    return reply.value_or(Reply{false, "no reply"});
  }

  test::AskFixture& f_;
  // Must be declared before dispatcher, whose constructor takes it: members are built in the order
  // of their declaration.
  core::ManualExecutor runtime;
  app::commands::Dispatcher dispatcher;
};

// The answer says whether the flag changed, not what it is now: setting true, true, false, false
// answers true, false, true, false. The reminders and the native state event do not depend on a
// change, so four calls give four of each.
TEST(AskAvailability, AnswersWhetherTheFlagChangedAndTellsTheRemindersEveryTime) {
  test::AskFixture f;
  Commands c(f);
  const struct Step {
    const char* body;
    const char* answer;
    Ids menu;
  } steps[] = {
      {R"({"available":true})", "true", kFive},
      {R"({"available":true})", "false", kFive},
      {R"({"available":false})", "true", kFour},
      {R"({"available":false})", "false", kFour},
  };
  int calls = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.body);
    Reply reply = c.call("set_ask_shortcut_available", "main", step.body);
    ASSERT_TRUE(reply.ok) << reply.json;
    EXPECT_EQ(reply.json, step.answer);
    EXPECT_EQ(f.menu().ids(), step.menu);
    // Counting up inside the comparison ties each step to exactly one more notice.
    EXPECT_EQ(f.reminders.changes, ++calls);
  }
  EXPECT_EQ(f.native_states().size(), 4U);
}

// Each command is sent with a valid body from the Ask window, so only the caller can be the reason
// for the refusal. The checks after the loop show that a refused call leaves no trace in the flag,
// the reminders, the menu or the events.
TEST(AskAvailability, OnlyMainMayDeclareOrReadAsk) {
  test::AskFixture f;
  Commands c(f);
  const struct Case {
    const char* name;
    const char* body;
    const char* refusal;
  } cases[] = {
      {"set_ask_shortcut_available", R"({"available":true})",
       R"("Ask availability can only be set by Main")"},
      {"get_ask_native_state", "{}", R"("Ask native state can only be read by Main")"},
      {"get_ask_shortcut_permission", R"({"prompt":true})",
       R"("Ask shortcut permission can only be requested by Main")"},
  };
  for (const Case& refused : cases) {
    SCOPED_TRACE(refused.name);
    Reply reply = c.call(refused.name, "ask", refused.body);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.json, refused.refusal);
  }
  EXPECT_FALSE(f.state().ask_shortcut_available.load());
  EXPECT_EQ(f.reminders.changes, 0);
  EXPECT_EQ(f.menu().ids(), kFour);
  EXPECT_TRUE(f.native_states().empty());
}

// A refused menu change is not rolled back: the flag stays set and the reminders have been told.
// The same call can therefore be repeated; it answers false, because the flag is already true, and
// still brings the menu up to date.
TEST(AskAvailability, AFailedRefreshAnswersItsTextWithTheFlagChanged) {
  test::AskFixture f;
  Commands c(f);
  f.menu().refuse_changes = true;
  Reply failed = c.call("set_ask_shortcut_available", "main", R"({"available":true})");
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.json, R"("the menu refused the insertion")");
  EXPECT_TRUE(f.state().ask_shortcut_available.load());
  EXPECT_EQ(f.reminders.changes, 1);

  f.menu().refuse_changes = false;
  Reply again = c.call("set_ask_shortcut_available", "main", R"({"available":true})");
  ASSERT_TRUE(again.ok) << again.json;
  EXPECT_EQ(again.json, "false");
  // The flag still differed from the menu, so this refresh put the item in.
  EXPECT_EQ(f.menu().ids(), kFive);
  EXPECT_EQ(f.reminders.changes, 2);
}

TEST(AskAvailability, TheNativeStateAndThePermissionAnswerMain) {
  test::AskFixture f;
  Commands c(f);
  f.mark_presented();
  f.desktop().window("ask").visible = true;
  Reply state = c.call("get_ask_native_state", "main");
  ASSERT_TRUE(state.ok) << state.json;
  EXPECT_EQ(state.json, R"({"petReady":true,"askVisible":true})");

  // All four combinations are tried, to show that the answer follows the key's availability alone
  // and that the prompt flag does not alter it.
  for (bool available : {true, false}) {
    f.keys.available = available;
    for (const char* body : {R"({"prompt":true})", R"({"prompt":false})"}) {
      SCOPED_TRACE(body);
      Reply permission = c.call("get_ask_shortcut_permission", "main", body);
      ASSERT_TRUE(permission.ok) << permission.json;
      EXPECT_EQ(permission.json, available ? "true" : "false");
    }
  }
  // Asking, even with the prompt, opens nothing.
  EXPECT_TRUE(f.desktop().changes().empty());
}

} // namespace
} // namespace zorlan::ask

namespace zorlan::ask {
namespace {

// The panel's commands are bound to their bodies, and the table lets their callers through.
TEST(AskPanelCommands, AreBoundAndAnswerInTheirOwnForms) {
  test::AskFixture f;
  Commands c(f);
  const struct Case {
    const char* name;
    const char* window;
    const char* body;
    bool ok;
    const char* json;
  } cases[] = {
      {"get_ask_window_presentation_id", "ask", "{}", true, "0"},
      {"get_ask_panel_mode", "main", "{}", true, R"("bar")"},
      {"is_ask_window_visible", "main", "{}", true, "false"},
      {"request_ask_close", "main", "{}", true, "false"},
      {"complete_ask_close", "ask", R"({"presentationId":0})", true, "false"},
      {"present_ask_window", "pet", "{}", false,
       R"("Ask can only be presented by the main window")"},
      {"present_ask_window", "main", "{}", false, R"("Ask is unavailable")"},
      {"set_ask_window_frame", "ask", R"({"x":1,"y":2,"width":500,"height":300})", true, "null"},
      {"set_ask_window_expanded", "ask", R"({"expanded":false})", true, "null"},
      {"get_ask_window_frame", "main", "{}", false,
       R"("Ask frame is only available to the Ask window")"},
  };
  // The rows share one fixture and run in order. Ask was never declared available, so presenting
  // from main gets past the caller check and is then refused; no panel is open either, which is
  // why both close commands succeed with the answer false.
  for (const Case& call : cases) {
    SCOPED_TRACE(call.name);
    Reply reply = c.call(call.name, call.window, call.body);
    EXPECT_EQ(reply.ok, call.ok) << reply.json;
    EXPECT_EQ(reply.json, call.json);
  }
  // Shows that set_ask_window_frame reached the window, although the panel was never presented,
  // and that the later expanded:false row left the position alone.
  EXPECT_EQ(f.desktop().window("ask").position, (platform::PhysicalPosition{1, 2}));
}

} // namespace
} // namespace zorlan::ask
