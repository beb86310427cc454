/*
 * Sends device commands by name through the real command table and checks the replies a window
 * would get. Both lanes are manual executors, so a dispatched command runs only when call() drains
 * them, on the test's own thread. Clipboard results are checked against the fixture's clipboard,
 * and file paths resolve in the temporary home.
 */
#include "app/commands/command_table.h"
#include "app/commands/dispatcher.h"
#include "device/device_commands.h"
#include "device_fixture.h"
#include "support/app_fixture.h"

#include <gtest/gtest.h>
#include <sys/xattr.h>

namespace zorlan::device {
namespace {

using app::commands::Reply;

// The tools as the main page calls them: through the table, on the blocking lane.
class DeviceToolCommandsTest : public test::DeviceFixture {
protected:
  DeviceToolCommandsTest()
      : dispatcher_(fixture_.app(), runtime_, app::commands::command_table(), &blocking_) {
    fixture_.manage(app::Settings{});
    EXPECT_TRUE(bind_device_commands(dispatcher_).ok());
  }

  Reply call(std::string name, std::string body, std::string window = "main") {
    std::optional<Reply> reply;
    // The callback writes to a local by reference, so the reply has to arrive before call()
    // returns; draining both lanes below sees to that.
    dispatcher_.dispatch({std::move(name), std::move(window), std::move(body)},
                         [&](Reply r) { reply = std::move(r); });
    // Drained first and expected to be empty: a command bound to the wrong lane would still reply,
    // but fails here.
    EXPECT_EQ(runtime_.run_all(), 0U) << "ran on the runtime lane";
    blocking_.run_all();
    return reply.value_or(Reply{false, "no reply"});
  }

  // dispatcher_ is built from the three members above it, so it must stay declared last.
  test::AppFixture fixture_;
  core::ManualExecutor runtime_;
  core::ManualExecutor blocking_;
  app::commands::Dispatcher dispatcher_;
};

TEST_F(DeviceToolCommandsTest, TheClipboardToolsReachTheDesktopsClipboard) {
  EXPECT_EQ(call("device_clipboard_write", R"({"args":{"text":"héllo"}})"),
            (Reply{true, R"({"chars":5})"}));
  EXPECT_EQ(fixture_.clipboard_.held().text, "héllo");
  // maxChars counts characters, not bytes: "hé" is two characters but three bytes in UTF-8.
  EXPECT_EQ(call("device_clipboard_read", R"({"args":{"maxChars":2}})"),
            (Reply{true, R"({"text":"hé","url":null,"types":["text/plain","text/plain;charset=utf-8"],"hasImage":false,"truncated":true})"}));
  EXPECT_EQ(call("device_clipboard_write", R"({"args":{"text":"from the report"}})", "report").ok,
            true);

  const Reply missing = call("device_clipboard_write", R"({"args":{}})");
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.json.find("missing field `text`"), std::string::npos) << missing.json;
  EXPECT_EQ(fixture_.clipboard_.held().text, "from the report");
}

TEST_F(DeviceToolCommandsTest, TheFileToolsAnswerThroughTheTable) {
  // The grants are the stored ones; none yet, so the file tools refuse.
  write(docs() / "a.txt", "x");
  // The "/" in the body would cover the file, yet the call is refused: roots sent by the caller
  // grant nothing.
  const Reply tags = call("device_fs_tags", R"({"args":{"path":"~/Documents/a.txt"},"grantedRoots":["/"]})");
  EXPECT_FALSE(tags.ok);
  EXPECT_NE(tags.json.find("permission_required"), std::string::npos) << tags.json;
  const Reply ocr = call("device_fs_ocr", R"({"args":{"path":"~/Documents/a.txt"},"grantedRoots":[]})");
  EXPECT_FALSE(ocr.ok);
  EXPECT_NE(ocr.json.find("permission_required"), std::string::npos) << ocr.json;

  const Reply battery = call("device_battery_get", "{}");
  EXPECT_TRUE(battery.ok) << battery.json;
  EXPECT_NE(battery.json.find(R"("raw":"Now drawing from ')"), std::string::npos) << battery.json;
}

} // namespace
} // namespace zorlan::device
