/*
 * Lets child processes crash with the handler installed and examines from the parent what they
 * leave behind. The parent makes a fresh temporary folder, starts the child, checks how it ended
 * and then expects exactly one report in that folder. Reports are read as text and, in two tests,
 * through recent_desktop_crash_summary, so the writer and the reader of the format are tested
 * together. Most children come from gtest's death tests; the test that compares two runs starts
 * the program anew and picks a disabled test as the body that crashes.
 */
#include "diagnostics/crash_handler.h"
#include "diagnostics/crash_summary.h"
#include "support/temp_dir.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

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
          // Codes 3 and 4 tell a failed installation from a signal that did not end the process.
          // _Exit skips destructors, so the child does not remove the folder the parent still has
          // to read.
          std::_Exit(3);
        }
        std::raise(SIGSEGV);
        std::_Exit(4);
      },
      ::testing::KilledBySignal(SIGSEGV), "");

  // Reports may tell about the user's session, so the folder is open to its owner alone (mode
  // 0700).
  EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
  // A default-constructed directory_iterator is the end, so this pair lists the whole folder.
  const std::vector<fs::path> reports{fs::directory_iterator(folder), fs::directory_iterator()};
  ASSERT_EQ(reports.size(), 1u);
  const std::string name = reports[0].filename().string();
  EXPECT_TRUE(name.starts_with("Corvelle-") && name.ends_with(".crash")) << name;
  const std::string text = test::read_text(reports[0]);
  EXPECT_TRUE(text.starts_with("Process:            Corvelle [")) << text;
  // Matched as one block, which also fixes the order of the lines; 11 is the number of SIGSEGV on
  // Linux.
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
  // raise() faults inside the C library, whose frame comes first; never the handler's own.
  EXPECT_TRUE(summary->crashed_thread_frame->starts_with("0 libc"))
      << *summary->crashed_thread_frame;
}

// On Linux this link leads to the running executable, whose file name the frame lines give as the
// module.
std::string program_name() {
  return fs::read_symlink("/proc/self/exe").filename().string();
}

// The crash the next test makes, at one place every run.
volatile int* volatile g_null_target = nullptr;
// noinline keeps this a function with a frame and symbol of its own, so that the report can name
// it. The pointer is read as volatile, so the compiler cannot tell that it is null and drop the
// write.
[[gnu::noinline]] void write_through_null() {
  *g_null_target = 1;
}

// The environment carries the folder to the child, as a test body takes no arguments.
constexpr char kChildFolderVariable[] = "ZORLAN_TEST_CRASH_FOLDER";

// Runs only as the child of the test below, which names the folder.
TEST(CrashHandlerChild, DISABLED_CrashesAtOnePlace) {
  // Unset when the disabled tests are run by hand; the assertion then fails before a crash can
  // happen.
  const char* folder = std::getenv(kChildFolderVariable);
  ASSERT_NE(folder, nullptr);
  ASSERT_TRUE(install_crash_handler({folder, "Corvelle", "3.1.0"}));
  write_through_null();
}

// Starts this program anew (a fork would keep the parent's load addresses) to crash once.
int run_crashing_child(const fs::path& folder) {
  // The filter alone would not run a test whose name begins with DISABLED_; it needs the second
  // flag as well.
  std::string filter = "--gtest_filter=CrashHandlerChild.DISABLED_CrashesAtOnePlace";
  std::string disabled = "--gtest_also_run_disabled_tests";
  std::string program = "/proc/self/exe";
  // argv wants writable, null-terminated char pointers, so the strings are named variables that
  // outlive the call.
  char* argv[] = {program.data(), filter.data(), disabled.data(), nullptr};
  std::vector<std::string> variables{std::string(kChildFolderVariable) + "=" + folder.string()};
  for (char** at = environ; *at != nullptr; ++at) {
    variables.emplace_back(*at);
  }
  // Pointers are collected only once the list is complete: a vector that grows moves its strings,
  // and pointers taken earlier would dangle.
  std::vector<char*> envp;
  for (std::string& variable : variables) {
    envp.push_back(variable.data());
  }
  envp.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) {
    // As a wait status, -1 does not pass for an end by signal, so the caller's WIFSIGNALED check
    // fails.
    return -1;
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

TEST(CrashHandler, TwoCrashesAtOnePlaceInTwoRunsGiveOneSummaryNamingTheFaultingFunction) {
  std::vector<DesktopCrashSummary> summaries;
  std::vector<std::string> frame_lines;
  for (int run = 0; run < 2; ++run) {
    test::TempDir dir;
    const fs::path folder = crash_reports_folder(dir / "state");
    const int status = run_crashing_child(folder);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << status;
    const std::vector<fs::path> reports{fs::directory_iterator(folder), fs::directory_iterator()};
    ASSERT_EQ(reports.size(), 1u);
    const std::string text = test::read_text(reports[0]);
    const auto crashed = text.find(" Crashed:\n");
    ASSERT_NE(crashed, std::string::npos) << text;
    // " Crashed:\n" is 10 characters long, so this takes the line after it: the first frame of the
    // crashed thread, without its line break.
    frame_lines.push_back(text.substr(crashed + 10, text.find('\n', crashed + 10) - crashed - 10));
    const auto summary =
        recent_desktop_crash_summary(folder, "Corvelle", std::chrono::system_clock::now());
    ASSERT_TRUE(summary.has_value());
    summaries.push_back(*summary);
  }

  // Module, offset and build id: the same place gives the same line in both runs.
  EXPECT_EQ(frame_lines[0], frame_lines[1]);
  // The raw line has the module and its offset. The summary below collapses the blanks and puts
  // the function's name in place of the module offset.
  EXPECT_TRUE(frame_lines[0].starts_with("0   " + program_name() + "   +0x")) << frame_lines[0];
  const auto& frame = summaries[0].crashed_thread_frame;
  ASSERT_TRUE(frame.has_value());
  EXPECT_TRUE(frame->starts_with("0 " + program_name() +
                                 " zorlan::diagnostics::(anonymous "
                                 "namespace)::write_through_null() + 0x"))
      << *frame;
  EXPECT_EQ(summaries[0].crashed_thread_frame, summaries[1].crashed_thread_frame);
  EXPECT_EQ(summaries[0].exception_type, summaries[1].exception_type);
  EXPECT_EQ(summaries[0].termination_reason, summaries[1].termination_reason);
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
  // The addition after the call keeps it from being a tail call, which the compiler could turn
  // into a loop that uses no more stack.
  return overflow_stack(depth + 1) + frame[0];
}

// An overflowed stack has no room for a handler's frame, so a report can appear only if the
// handler runs on an alternate stack, which on Linux is set per thread.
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

// Exit code 42 shows that the handler set before installation still ran, and the single report
// that the crash handler had written its own first.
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
