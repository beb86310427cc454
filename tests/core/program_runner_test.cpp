/*
 * Runs small shell scripts through the program runner and checks what it reports: the failure
 * kind, the message, the exit status and the collected standard error. The fixture writes each
 * script into a temporary folder and runs it with a time limit, so the tests need only a shell and
 * its usual tools. The messages quote the tail of standard error, whose line rules are tested on
 * their own at the end.
 */
#include "core/program_runner.h"
#include "support/temp_dir.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace zorlan::core {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ProgramRunnerTest : public ::testing::Test {
protected:
  // A shell script standing in for a real program.
  fs::path script(const std::string& name, const std::string& body) {
    const fs::path path = dir_ / name;
    test::write_text(path, "#!/bin/sh\n" + body + "\n");
    // Without the execute permission the start would fail with "Permission denied", as a later
    // test does on purpose.
    fs::permissions(path, fs::perms::owner_all);
    return path;
  }

  ProgramResult run(const fs::path& program, std::vector<std::string> arguments = {},
                    std::chrono::milliseconds limit = 20s) {
    // The default of 20 seconds only ends a hung script; tests of the limit pass their own.
    return run_command_with_timeout({program, std::move(arguments), limit});
  }

  test::TempDir dir_;
};

TEST_F(ProgramRunnerTest, PassesArgumentsVerbatimAndCollectsStandardError) {
  // Prints each argument in brackets, so that a split or joined argument would show. It writes to
  // standard error because that is the stream the runner collects.
  const fs::path echo = script("echo-args", R"(for a in "$@"; do printf '[%s]\n' "$a" >&2; done)");
  const fs::path marker = dir_ / "marker";
  // Nothing here may be read by a shell: no expansion, no second command.
  const ProgramResult result =
      run(echo, {"two words", "$(touch " + marker.string() + ")", "; touch " + marker.string()});
  ASSERT_TRUE(result.ok()) << result.message;
  EXPECT_EQ(result.stderr_bytes,
            "[two words]\n[$(touch " + marker.string() + ")]\n[; touch " + marker.string() + "]\n");
  EXPECT_FALSE(fs::exists(marker));
  ASSERT_TRUE(result.exit_status.has_value());
  EXPECT_TRUE(result.exit_status->success());
  EXPECT_FALSE(result.killed_after.has_value());
}

TEST_F(ProgramRunnerTest, StandardInputIsEmptyAndStandardOutputGoesNowhere) {
  // The read fails at once at the end of input and takes the else branch. The first echo must
  // leave no trace in the collected bytes.
  const fs::path program =
      script("streams", "echo to-stdout\nif read line; then echo got-input >&2; else echo "
                        "input-at-end >&2; fi");
  const ProgramResult result = run(program);
  ASSERT_TRUE(result.ok()) << result.message;
  EXPECT_EQ(result.stderr_bytes, "input-at-end\n");
}

TEST_F(ProgramRunnerTest, NonZeroEndsQuoteTheStatusAndTheLastEightLines) {
  struct Case {
    std::string name;
    std::string body;
    std::string message;
    ExitStatus::Kind kind;
    int number;
  };
  // Of the 20 lines the last eight are 13 to 20, and their carriage returns are gone from the
  // message. The blank-lines case has four lines, two of them empty, so all are quoted. The signal
  // case has the shell kill itself, which gives a signal number in place of an exit code.
  const std::vector<Case> cases = {
      {"empty-stderr", "exit 1", "exit code 1: ", ExitStatus::Kind::exited, 1},
      {"crlf-lines",
       "i=1\nwhile [ $i -le 20 ]; do printf 'line %d\\r\\n' $i >&2; i=$((i+1)); done\n"
       "exit 3",
       "exit code 3: line 13\nline 14\nline 15\nline 16\nline 17\nline 18\nline 19\nline 20",
       ExitStatus::Kind::exited, 3},
      // Empty lines count; a final line feed adds none; invalid bytes become U+FFFD.
      {"blank-lines", "printf 'a\\n\\n\\nb\\377\\n' >&2\nexit 255",
       "exit code 255: a\n\n\nb\xEF\xBF\xBD", ExitStatus::Kind::exited, 255},
      {"signal", "echo dying >&2\nkill -TERM $$", "killed by signal 15: dying",
       ExitStatus::Kind::signaled, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramResult result = run(script(c.name, c.body));
    EXPECT_EQ(result.failure, ProgramFailure::nonzero_exit);
    EXPECT_EQ(result.message, c.message);
    ASSERT_TRUE(result.exit_status.has_value());
    EXPECT_EQ(result.exit_status->kind, c.kind);
    EXPECT_EQ(result.exit_status->number, c.number);
  }
}

TEST_F(ProgramRunnerTest, KillsAProgramThatOutlivesItsLimitWithEverythingItStarted) {
  // The script waits on a child of its own that holds the standard-error pipe: unless the
  // whole group is killed, the reader never sees the end of the stream.
  const fs::path hang = script("hang", "i=1\nwhile [ $i -le 10 ]; do echo \"step $i\" >&2; "
                                       "i=$((i+1)); done\nsleep 60 &\nwait");
  const auto limit = 300ms;
  const ProgramResult result = run(hang, {}, limit);

  EXPECT_EQ(result.failure, ProgramFailure::timed_out);
  // Ten steps were printed, so the last eight start at step 3.
  EXPECT_EQ(result.message, "timed out after 300 ms: step 3\nstep 4\nstep 5\nstep 6\nstep 7\n"
                            "step 8\nstep 9\nstep 10");
  ASSERT_TRUE(result.killed_after.has_value());
  // The kill must not come before 300 ms, and may come at most two poll intervals late.
  EXPECT_GE(*result.killed_after, limit);
  EXPECT_LT(*result.killed_after, limit + 2 * kProgramPollInterval);
  // Far less than the 60 seconds of the script's sleep: had that child survived, its hold on the
  // pipe would have kept the reader waiting.
  EXPECT_LT(result.elapsed, 30s);
  ASSERT_TRUE(result.exit_status.has_value());
  EXPECT_EQ(result.exit_status->describe(), "killed by signal 9");
}

TEST_F(ProgramRunnerTest, ATimeOutWithoutOutputEndsWithTheLimit) {
  // With exec the sleep takes the shell's place, so there is a single process to kill. With no
  // output the message stops after the limit, unlike that of a non-zero exit, which keeps its
  // colon.
  const ProgramResult result = run(script("silent", "exec sleep 60"), {}, 50ms);
  EXPECT_EQ(result.failure, ProgramFailure::timed_out);
  EXPECT_EQ(result.message, "timed out after 50 ms");
  EXPECT_EQ(result.stderr_bytes, "");
}

TEST_F(ProgramRunnerTest, ProgramsThatCannotStartAreReported) {
  const fs::path not_executable = dir_ / "plain-file";
  // The content is a valid script, so the missing execute permission is the only reason it cannot
  // start.
  test::write_text(not_executable, "#!/bin/sh\nexit 0\n");
  struct Case {
    fs::path program;
    std::string message;
  };
  const std::vector<Case> cases = {
      {dir_ / "missing", "failed to start: No such file or directory (os error 2)"},
      {not_executable, "failed to start: Permission denied (os error 13)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program.string());
    const ProgramResult result = run(c.program);
    EXPECT_EQ(result.failure, ProgramFailure::spawn_failed);
    EXPECT_EQ(result.message, c.message);
    // Nothing ran, so there is no status to report; callers have to check before reading it.
    EXPECT_FALSE(result.exit_status.has_value());
  }
}

TEST_F(ProgramRunnerTest, DrainsMoreStandardErrorThanAPipeHolds) {
  // Writes 1048576 bytes, 1 MiB, while a Linux pipe holds 64 KiB by default. The runner has to
  // read while the program runs, or the program would block on a full pipe until the limit.
  const fs::path loud = script("loud", "head -c 1048576 /dev/zero | tr '\\0' x >&2");
  const ProgramResult result = run(loud);
  ASSERT_TRUE(result.ok()) << result.message;
  EXPECT_EQ(result.stderr_bytes, std::string(1048576, 'x'));
}

TEST(LastLines, SplitsAtLineFeedsAndKeepsTheTail) {
  struct Case {
    std::string bytes;
    std::size_t count;
    std::string expected;
  };
  // A final line feed ends the last line and does not start another: "\n\n" is two empty lines,
  // which joined again give one line feed, and the last two lines of "a\nb\nc\nd\n" are c and d.
  const std::vector<Case> cases = {
      {"", 8, ""},
      {"one\n", 8, "one"},
      {"one\ntwo", 1, "two"},
      {"one\r\ntwo\r\n", 8, "one\ntwo"},
      // A carriage return not before a line feed stays (progress lines).
      {"frame=1\rframe=2\n", 8, "frame=1\rframe=2"},
      {"\n\n", 8, "\n"},
      {"a\nb\nc\nd\n", 2, "c\nd"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(last_lines(c.bytes, c.count), c.expected) << c.bytes;
  }
}

} // namespace
} // namespace zorlan::core
