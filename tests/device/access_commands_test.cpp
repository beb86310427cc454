#include "app/commands/command_table.h"
#include "app/commands/dispatcher.h"
#include "device/device_access.h"
#include "device/device_commands.h"
#include "device_fixture.h"
#include "support/app_fixture.h"
#include "support/gui_thread.h"

#include <chrono>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <memory>

namespace zorlan::device {
namespace {

namespace fs = std::filesystem;
using app::commands::Reply;

TEST(DeviceAccessFile, DamagedFilesAreKeptAsideAndNothingIsGranted) {
  test::TempDir dir;
  EXPECT_EQ(load_device_access(dir.path(), 7), DeviceAccess{});

  DeviceAccess granted{{"/home/ann/Documents"}, false, false};
  ASSERT_TRUE(save_device_access(dir.path(), granted).ok());
  EXPECT_EQ(load_device_access(dir.path(), 7), granted);
  EXPECT_EQ(test::read_text(dir / "device-access.json"),
            "{\n  \"version\": 1,\n  \"grantedFolders\": [\n    \"/home/ann/Documents\"\n  ],\n"
            "  \"scriptsEnabled\": false,\n  \"locationToolEnabled\": false\n}");

  const char* damaged[] = {
      "{not json",
      R"({"version":2,"grantedFolders":[],"scriptsEnabled":false,"locationToolEnabled":false})",
      R"({"version":1,"grantedFolders":["Documents"],"scriptsEnabled":false,"locationToolEnabled":false})",
      R"({"version":1,"grantedFolders":[],"scriptsEnabled":false})",
  };
  std::int64_t now = 100;
  for (const char* text : damaged) {
    test::write_text(dir / "device-access.json", text);
    EXPECT_EQ(load_device_access(dir.path(), ++now), DeviceAccess{}) << text;
    EXPECT_FALSE(fs::exists(dir / "device-access.json")) << text;
    EXPECT_EQ(test::read_text(dir / ("device-access.json.corrupt-" + std::to_string(now))), text);
  }
}

class AccessCommandsTest : public test::DeviceFixture {
protected:
  AccessCommandsTest()
      : state_(fixture_.manage(app::Settings{})),
        dispatcher_(fixture_.app(), runtime_, app::commands::command_table(), &blocking_) {
    EXPECT_TRUE(bind_device_commands(dispatcher_).ok());
    fixture_.desktop_.run_calls_on(gui_);
  }
  ~AccessCommandsTest() override { fixture_.desktop_.stop_running_calls_on_gui(); }

  // The reply of a call from `window`; every command here runs on the blocking lane. The folder
  // dialog answers on the GUI thread, after the lane's task has returned.
  Reply call(std::string name, std::string body, std::string window = "main") {
    auto answered = std::make_shared<std::promise<Reply>>();
    std::future<Reply> reply = answered->get_future();
    dispatcher_.dispatch({std::move(name), std::move(window), std::move(body)},
                         [answered](Reply r) { answered->set_value(std::move(r)); });
    EXPECT_EQ(runtime_.run_all(), 0U) << "ran on the runtime lane";
    blocking_.run_all();
    if (reply.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      return Reply{false, "no reply"};
    }
    return reply.get();
  }
  std::string stored() const {
    return test::read_text(fixture_.folders().config / "device-access.json");
  }

  test::AppFixture fixture_;
  app::AppState& state_;
  test::GuiThread gui_;
  core::ManualExecutor runtime_;
  core::ManualExecutor blocking_;
  app::commands::Dispatcher dispatcher_;
};

TEST_F(AccessCommandsTest, TheUserGrantsAndRemovesFoldersInTheDialog) {
  const std::string none =
      R"({"grantedFolders":[],"scriptsEnabled":false,"locationToolEnabled":false})";
  EXPECT_EQ(call("get_device_access", "{}"), (Reply{true, none}));

  fs::create_directories(home() / "projects");
  fs::create_symlink(home() / "projects", home() / "projects-link");
  fixture_.dialogs_.answer_next(home() / "projects-link");
  const std::string granted =
      R"({"grantedFolders":["~/projects"],"scriptsEnabled":false,"locationToolEnabled":false})";
  EXPECT_EQ(call("add_device_granted_folder", "{}"), (Reply{true, granted}));
  EXPECT_NE(stored().find("\"" + (home() / "projects").string() + "\""), std::string::npos);

  fixture_.dialogs_.answer_next(std::nullopt);
  EXPECT_EQ(call("add_device_granted_folder", "{}"), (Reply{true, "null"}));
  fixture_.dialogs_.answer_next(fs::path("/"));
  EXPECT_FALSE(call("add_device_granted_folder", "{}").ok);
  EXPECT_EQ(call("get_device_access", "{}"), (Reply{true, granted}));
  EXPECT_EQ(fixture_.dialogs_.requests, 3);

  EXPECT_EQ(call("remove_device_granted_folder", R"({"path":"~/elsewhere"})"),
            (Reply{false, "\"~/elsewhere is not a granted folder\""}));
  EXPECT_EQ(call("remove_device_granted_folder", R"({"path":"~/projects"})"), (Reply{true, none}));
  EXPECT_EQ(stored().find("projects"), std::string::npos);
}

TEST_F(AccessCommandsTest, ToolsUseTheStoredGrantsWhateverTheCallerSends) {
  write(home() / "projects" / "a.txt", "hello");
  write(outside() / "secret.txt", "no");
  fixture_.dialogs_.answer_next(home() / "projects");
  ASSERT_TRUE(call("add_device_granted_folder", "{}").ok);

  const Reply listed =
      call("device_fs_list",
           R"({"args":{"path":"~/projects","extra":1,"recursive":null},"grantedRoots":["/"]})");
  ASSERT_TRUE(listed.ok) << listed.json;
  EXPECT_NE(listed.json.find(R"("path":"~/projects/a.txt")"), std::string::npos) << listed.json;

  const std::string secret = outside().string() + "/secret.txt";
  EXPECT_EQ(call("device_fs_read", R"({"args":{"path":")" + secret + R"("},"grantedRoots":["/"]})"),
            (Reply{false, R"({"code":"permission_required","message":")" + secret +
                              R"( is outside granted roots [~/projects]"})"}));
  EXPECT_FALSE(call("device_fs_read", R"({"args":{},"grantedRoots":[]})").ok);
  const Reply from_pet =
      call("device_fs_read", R"({"args":{"path":"~/projects/a.txt"},"grantedRoots":[]})", "pet");
  EXPECT_FALSE(from_pet.ok);
  EXPECT_EQ(from_pet.json.find("hello"), std::string::npos);
  EXPECT_FALSE(call("get_device_access", "{}", "pet").ok);
}

} // namespace
} // namespace zorlan::device
