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

  for (const char* window : {"main", "pet", "ask"}) {
    SCOPED_TRACE(window);
    std::optional<Reply> reply;
    dispatcher.dispatch({"set_pet_scale", window, R"({"scale":0.5})"},
                        [&](Reply r) { reply = std::move(r); });
    ASSERT_TRUE(reply.has_value());
    EXPECT_TRUE(reply->ok) << reply->json;
    EXPECT_TRUE(reply->json.starts_with(R"({"accountUid":null,"settings":{)")) << reply->json;
    EXPECT_NE(reply->json.find(R"("petScale":0.5)"), std::string::npos) << reply->json;
  }

  std::optional<Reply> refused;
  dispatcher.dispatch({"set_pet_scale", "main", R"({"scale":"big"})"},
                      [&](Reply r) { refused = std::move(r); });
  ASSERT_TRUE(refused.has_value());
  EXPECT_FALSE(refused->ok);
}

} // namespace
} // namespace zorlan::windows
