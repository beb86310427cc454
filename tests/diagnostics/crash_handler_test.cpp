#include "diagnostics/crash_handler.h"
#include "diagnostics/crash_summary.h"
#include "support/temp_dir.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace zorlan::diagnostics {
namespace {

namespace fs = std::filesystem;

TEST(CrashHandler, ReportsTheSignalAndStillEndsByIt) {
  test::TempDir dir;
  const fs::path folder = crash_reports_folder(dir / "state");
  // The child installs the handler and crashes; the parent sees how it ended.
  EXPECT_EXIT(
      {
        if (!install_crash_handler({folder, "Corvelle", "3.1.0"})) {
          std::_Exit(3);
        }
        std::raise(SIGSEGV);
        std::_Exit(4);
      },
      ::testing::KilledBySignal(SIGSEGV), "");

  EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
  const std::vector<fs::path> reports{fs::directory_iterator(folder), fs::directory_iterator()};
  ASSERT_EQ(reports.size(), 1u);
  const std::string name = reports[0].filename().string();
  EXPECT_TRUE(name.starts_with("Corvelle-") && name.ends_with(".crash")) << name;
  const std::string text = test::read_text(reports[0]);
  EXPECT_TRUE(text.starts_with("Process:            Corvelle [")) << text;
  EXPECT_NE(text.find("\nVersion:            3.1.0\nException Type:     SIGSEGV\n"
                      "Termination Reason: Namespace SIGNAL, Code 11\nThread "),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find('/'), std::string::npos) << "frame lines carry no paths";

  const auto summary =
      recent_desktop_crash_summary(folder, "Corvelle", std::chrono::system_clock::now());
  ASSERT_TRUE(summary.has_value());
  EXPECT_EQ(summary->exception_type, "SIGSEGV");
  EXPECT_EQ(summary->crashed_app_version, "3.1.0");
  EXPECT_EQ(summary->termination_reason, "Namespace SIGNAL, Code 11");
  EXPECT_EQ(summary->report_format, "crash");
  ASSERT_TRUE(summary->crashed_thread_frame.has_value());
  EXPECT_TRUE(summary->crashed_thread_frame->starts_with("0 corvelle 0x"))
      << *summary->crashed_thread_frame;
}

// Never reached; read at run time so the recursion has an end the compiler cannot rule out.
volatile int g_unreachable_depth = -1;

// Recurses until the stack overflows; the volatile buffer keeps each frame on the stack.
[[gnu::noinline]] int overflow_stack(int depth) {
  if (depth == g_unreachable_depth) {
    return 0;
  }
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  return overflow_stack(depth + 1) + frame[0];
}

TEST(CrashHandler, ReportsAStackOverflowOfTheInstallingThread) {
  test::TempDir dir;
  const fs::path folder = crash_reports_folder(dir / "state");
  EXPECT_EXIT(
      {
        if (!install_crash_handler({folder, "Corvelle", "3.1.0"})) {
          std::_Exit(3);
        }
        std::_Exit(overflow_stack(0));
      },
      ::testing::KilledBySignal(SIGSEGV), "");
  const std::vector<fs::path> reports{fs::directory_iterator(folder), fs::directory_iterator()};
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(test::read_text(reports[0]).find("Exception Type:     SIGSEGV\n"), std::string::npos);
}

TEST(CrashHandler, HandsTheSignalToTheHandlerBeforeIt) {
  test::TempDir dir;
  const fs::path folder = crash_reports_folder(dir / "state");
  EXPECT_EXIT(
      {
        std::signal(SIGABRT, [](int) { std::_Exit(42); });
        (void)install_crash_handler({folder, "Corvelle", "1"});
        std::abort();
      },
      ::testing::ExitedWithCode(42), "");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

} // namespace
} // namespace zorlan::diagnostics
