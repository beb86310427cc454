/*
 * Drives the script commands through the dispatcher, as a window would, and checks the switch that
 * guards them, the limits on time and folder, and the shape of the answer. ScriptSwitchTest binds
 * fake programs that record their starts, so it can prove that nothing ran. ScriptShellTest stores
 * the access first and then runs real bash, comparing the JSON reply and the log. Between calls
 * the first of them drops the access held in memory, so that the next call depends on what was
 * saved.
 */
#include "core/json.h"
#include "device/script_tools.h"
#include "program_tools_fixture.h"
#include "support/fake_program.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

namespace zorlan::device {
namespace {

using Reply = test::Answer;

// Returns a string and so can't use the ASSERT macros, which need a void function; it records a
// failure and gives back an empty string.
std::string field(const Reply& reply, std::string_view key) {
  auto parsed = core::json::parse(reply.json);
  if (!parsed || !parsed->is_object() || parsed->find(key) == nullptr ||
      !parsed->find(key)->is_string()) {
    ADD_FAILURE() << "no " << key << " in " << reply.json;
    return {};
  }
  return parsed->find(key)->as_string();
}

// Programs that count their starts; they exist before the fixture binds the commands to them.
struct FakeScriptPrograms {
  // Declared first because the fakes are created inside this folder, and members are built in
  // order and destroyed in reverse.
  test::TempDir programs_;
  test::FakeProgram bash_{programs_.path(), "bash", 0};
  test::FakeProgram osascript_{programs_.path(), "osascript", 0};

  ProgramTable fake_table() const {
    ProgramTable table;
    table.bash = bash_.path();
    table.osascript = osascript_.path();
    return table;
  }
};

// The switch is off until the user turns it on, and nothing starts while it is off.
class ScriptSwitchTest : public FakeScriptPrograms, public test::ProgramToolsFixture {
protected:
  // Bases are built in the order they are listed, so the fakes exist when fake_table() reads their
  // paths. Swapping the two bases would read members not yet constructed.
  ScriptSwitchTest() : ProgramToolsFixture(fake_table()) {}
};

TEST_F(ScriptSwitchTest, OffRefusesBeforeAnyStartAndTheMainWindowTurnsItOnForGood) {
  const std::string refused =
      R"({"code":"capability_not_allowed","message":"script execution is disabled in settings"})";
  for (const char* command : {"device_script_shell", "device_script_jxa"}) {
    EXPECT_EQ(call(command, R"({"args":{"script":"echo hi"},"grantedRoots":[]})"),
              (Reply{false, refused}))
        << command;
    // Arguments are read first: a bad call gets the bridge's error even while off.
    const Reply bad = call(command, R"({"args":{"cwd":"~"},"grantedRoots":[]})");
    EXPECT_FALSE(bad.ok);
    EXPECT_NE(bad.json.find("missing field `script`"), std::string::npos) << bad.json;
  }
  EXPECT_TRUE(bash_.calls().empty());
  EXPECT_TRUE(osascript_.calls().empty());

  // Only the main window changes it.
  EXPECT_FALSE(call("set_device_script_enabled", R"({"enabled":true})", "pet").ok);
  EXPECT_FALSE(call("set_device_script_enabled", R"({"enabled":true})", "ask").ok);
  EXPECT_EQ(call("set_device_script_enabled", R"({"enabled":true})"), (Reply{true, "true"}));
  // Drops the copy in memory, so the next call succeeds only if the switch was written to the
  // file.
  forget_stored_access();
  bash_.answer_all({"ran\n"});
  EXPECT_EQ(field(call("device_script_shell", R"({"args":{"script":"echo hi"},"grantedRoots":[]})"),
                  "stdout"),
            "ran\n");
  ASSERT_EQ(bash_.calls().size(), 1U);
  // The script travels as one argument to a login shell, so it needs no quoting.
  EXPECT_EQ(bash_.calls()[0], (std::vector<std::string>{"-lc", "echo hi"}));
  osascript_.answer_all({"7\n"});
  call("device_script_jxa", R"({"args":{"script":"1+6"},"grantedRoots":[]})");
  ASSERT_EQ(osascript_.calls().size(), 1U);
  EXPECT_EQ(osascript_.calls()[0], (std::vector<std::string>{"-l", "JavaScript", "-e", "1+6"}));

  EXPECT_EQ(call("set_device_script_enabled", R"({"enabled":false})"), (Reply{true, "false"}));
  forget_stored_access();
  EXPECT_EQ(call("device_script_shell", R"({"args":{"script":"echo hi"},"grantedRoots":[]})"),
            (Reply{false, refused}));
  // Still the one start from before, so the refusal came without running bash.
  EXPECT_EQ(bash_.calls().size(), 1U);
}

TEST(ScriptTimeout, IsRaisedToOneAndLoweredToSixHundred) {
  const std::pair<std::uint64_t, std::uint64_t> cases[] = {
      {0, 1}, {1, 1}, {60, 60}, {600, 600}, {601, 600}, {UINT64_MAX, 600}};
  for (const auto& [requested, run] : cases) {
    EXPECT_EQ(script_timeout_secs(requested), run) << requested;
  }
  // A call that names no time-out gets 60 seconds.
  EXPECT_EQ(read_script_args(*core::json::parse(R"({"script":"x"})")).timeout_secs, 60U);
}

// Real bash, with the switch on and the Documents folder granted.
class ScriptShellTest : public test::ProgramToolsFixture {
protected:
  // The base class has already bound the commands; store_access() saves the record and clears the
  // one in memory, so the first call reads this one.
  ScriptShellTest() { store_access({{docs()}, true, false}); }

  Reply shell(const std::string& args) {
    return call("device_script_shell", R"({"args":)" + args + R"(,"grantedRoots":[]})");
  }
};

TEST_F(ScriptShellTest, RunsInTheHomeFolderOrInsideTheGrants) {
  std::filesystem::create_directories(home() / "Elsewhere");
  // A missing, empty or null cwd means the home folder, just like "~". The printed paths come back
  // with the home folder shortened.
  const std::pair<std::string, std::string> ran[] = {
      {R"({"script":"pwd"})", "~\n"},
      {R"({"script":"pwd","cwd":"~"})", "~\n"},
      {R"({"script":"pwd","cwd":""})", "~\n"},
      {R"({"script":"pwd","cwd":null})", "~\n"},
      {R"({"script":"pwd","cwd":"~/Documents"})", "~/Documents\n"},
      {R"({"script":"pwd","cwd":)" + test::quoted(docs().native()) + "}", "~/Documents\n"},
  };
  for (const auto& [args, where] : ran) {
    const Reply reply = shell(args);
    ASSERT_TRUE(reply.ok) << args << " " << reply.json;
    EXPECT_EQ(field(reply, "stdout"), where) << args;
  }
  // Elsewhere exists, so this refusal is about the grant. The next request is inside the grant and
  // fails because the folder is absent.
  const Reply outside = shell(R"({"script":"pwd","cwd":"~/Elsewhere"})");
  EXPECT_FALSE(outside.ok);
  EXPECT_NE(outside.json.find("permission_required"), std::string::npos) << outside.json;
  const Reply missing = shell(R"({"script":"pwd","cwd":"~/Documents/absent"})");
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.json.find("not_found"), std::string::npos) << missing.json;
}

TEST_F(ScriptShellTest, AnswersTheWholeRunWithTheHomeFolderHidden) {
  test::LogCapture log;
  // The input has no final newline: read then reports failure but still fills the variable, so
  // "[typed]" is printed. Exit 4 remains an ok reply, with the code in its body.
  const Reply reply = shell(
      R"({"script":"echo $HOME; echo \"$HOME/x secret\" >&2; read l; echo \"[$l]\"; exit 4","stdin":"typed"})");
  ASSERT_TRUE(reply.ok) << reply.json;
  auto parsed = core::json::parse(reply.json);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->find("stdout")->as_string(), "~\n[typed]\n");
  EXPECT_EQ(parsed->find("stderr")->as_string(), "~/x secret\n");
  EXPECT_NE(reply.json.find(R"("exitCode":4,"success":false,"durationMs":)"), std::string::npos)
      << reply.json;
  EXPECT_TRUE(reply.json.ends_with(R"(,"truncated":false})")) << reply.json;

  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1U);
  EXPECT_TRUE(lines[0].starts_with("[device] script finished program=/bin/bash exitCode=4 "
                                   "durationMs="))
      << lines[0];
  // The log line carries the program, exit code and duration, but must not repeat what the script
  // printed.
  EXPECT_EQ(lines[0].find("secret"), std::string::npos);

  // The requested 0 is raised to one second, and the message names the raised value.
  EXPECT_EQ(shell(R"({"script":"sleep 30","timeoutSecs":0})"),
            (Reply{false, R"({"code":"timeout","message":"/bin/bash exceeded 1s"})"}));
  // No automation runner on this system.
  EXPECT_EQ(call("device_script_jxa", R"({"args":{"script":"1"},"grantedRoots":[]})"),
            (Reply{false, R"({"code":"unsupported","message":"/usr/bin/osascript not available on this device"})"}));
}

} // namespace
} // namespace zorlan::device
