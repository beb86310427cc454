/*
 * Runs two diagnostics commands by name through the real command table and dispatcher, and checks
 * the JSON they answer with. One temporary folder serves both as the app's folders and, in a
 * subfolder, as the system root, so each test writes the files its command is to read. The fixture
 * binds the commands in its constructor, which has to happen before the first call. Time comes
 * from a manual clock, so file times must be set to agree with it.
 */
#include "app/app.h"
#include "app/commands/command_table.h"
#include "app/commands/dispatcher.h"
#include "diagnostics/crash_handler.h"
#include "diagnostics/diagnostics_commands.h"
#include "support/app_fixture.h"
#include "support/dispatch_reply.h"
#include "support/temp_dir.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace zorlan::diagnostics {
namespace {

namespace fs = std::filesystem;
using app::commands::Reply;

class DiagnosticsCommands : public ::testing::Test {
protected:
  DiagnosticsCommands()
      : app_(app::AppServices{core::AppFolders::under(dir_.path()), &clock_, &emitter_,
                              &languages_}),
        dispatcher_(app_, runtime_, app::commands::command_table()) {
    // The system folder is handed over here and need not exist yet; a test creates it before its
    // call. EXPECT is used because a constructor cannot contain the ASSERT macros, which return
    // from the function.
    EXPECT_TRUE(bind_diagnostics_commands(dispatcher_, {dir_ / "system"}).ok());
  }

  Reply call(std::string name, std::string window, std::string body) {
    return test::dispatch_and_run(dispatcher_, runtime_,
                                  {std::move(name), std::move(window), std::move(body)});
  }

  // Members are built in this order: the folder, clock, emitter and languages must exist before
  // app_, and app_ and runtime_ before dispatcher_.
  test::TempDir dir_;
  core::ManualClock clock_;
  test::RecordingEmitter emitter_;
  test::FixedLanguages languages_;
  app::App app_;
  core::ManualExecutor runtime_;
  app::commands::Dispatcher dispatcher_;
};

TEST_F(DiagnosticsCommands, OnlyTheProdChannelReadsTheStateFolder) {
  const fs::path folder = crash_reports_folder(core::AppFolders::under(dir_.path()).state);
  fs::create_directories(folder);
  const fs::path report = folder / "Corvelle-1.crash";
  test::write_text(report, "Process: Corvelle [1]\nException Type: SIGSEGV\n");
  // A file written now carries the real time, which has no relation to the manual clock. The
  // report's modification time is therefore set to the manual clock's, in whole seconds, and
  // UTIME_OMIT leaves the access time alone.
  const auto modified = std::chrono::seconds(clock_.wall_ms() / 1000);
  const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(modified.count()), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, report.c_str(), times, 0), 0);

  // The match is exact, so "Prod" is refused like "dev" and the empty text. Such a channel is not
  // an error: the reply succeeds with null although a report lies in the folder.
  for (const char* channel : {"Prod", "dev", ""}) {
    SCOPED_TRACE(channel);
    EXPECT_EQ(call("get_recent_desktop_crash_summary", "ask",
                   std::string(R"({"buildChannel":")") + channel + "\"}"),
              (Reply{true, "null"}));
  }
  const Reply prod =
      call("get_recent_desktop_crash_summary", "report", R"({"buildChannel":"prod"})");
  EXPECT_TRUE(prod.ok);
  EXPECT_NE(prod.json.find(R"("exceptionType":"SIGSEGV","reportFormat":"crash")"),
            std::string::npos)
      << prod.json;
  // A refused argument never reaches the scanner.
  EXPECT_FALSE(call("get_recent_desktop_crash_summary", "main", R"({"buildChannel":1})").ok);
}

TEST_F(DiagnosticsCommands, RuntimeEnvironmentReadsTheGivenSystemFolder) {
  fs::create_directories(dir_ / "system/etc");
  test::write_text(dir_ / "system/etc/os-release", "VERSION_ID=\"12\"\n");
  const Reply reply = call("get_desktop_runtime_environment", "pet", "{}");
  ASSERT_TRUE(reply.ok);
  // The quotes around 12 in os-release belong to that file's syntax and must not reach the JSON
  // value.
  EXPECT_NE(reply.json.find(R"("osName":"linux","osVersion":"12"})"), std::string::npos)
      << reply.json;
}

} // namespace
} // namespace zorlan::diagnostics
