/*
 * Runs real shell scripts and system programs through run_capture and run_fixed and pins down what
 * comes back: captured text, size caps, exit codes, error messages and time-outs. shell() turns a
 * script into a request, and failure_of() flattens a result into one string so that errors are
 * compared whole. The RunFixed test covers the shorter answer, in which some endings become
 * errors. The ScrubHome test changes HOME and USERPROFILE for the whole process, so its fixture
 * puts the old values back.
 */
#include "device/program_run.h"
#include "support/temp_dir.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <thread>

namespace zorlan::device {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kMarker(kTruncationMarker);

RunRequest shell(std::string script, std::uint64_t timeout = 20) {
  RunRequest request;
  request.program = "/bin/sh";
  request.arguments = {"-c", std::move(script)};
  request.timeout_secs = timeout;
  return request;
}

// A success reads "ok", so a run that should have failed shows up as a plain string mismatch
// instead of reading an error that is not there.
std::string failure_of(const FsResult<RunOutput>& result) {
  return result ? "ok" : std::string(result.error().code) + ": " + result.error().message;
}

// Whether `pid` is gone (or only waits to be reaped by whoever adopted it).
bool gone(pid_t pid) {
  // Polls up to 500 times with 10 ms between looks, so a process gets about five seconds to
  // disappear.
  for (int i = 0; i < 500; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
      return true;
    }
    // The state letter sits two places after the parenthesis that closes the program name. The
    // name may itself hold parentheses, hence the search from the end: in "123 (sleep) Z" the last
    // one is at 10 and the state at 12.
    const std::size_t close = line.rfind(')');
    if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z') {
      return true;
    }
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

TEST(RunCapture, CollectsCapsAndDecodesBothOutputs) {
  struct Case {
    const char* name;
    std::string script;
    std::size_t stdout_size;
    std::size_t stderr_size;
    bool truncated;
  };
  // The expected sizes count the marker as 15 bytes, so a cut standard output is 200,015 bytes
  // long. In the last case both writers run at once: draining one stream to its end before the
  // other would stall, because the second writer blocks on a full pipe while the shell waits for
  // it.
  const Case cases[] = {
      {"exactly the cap stays whole", "head -c 200000 /dev/zero | tr '\\0' a", 200'000, 0, false},
      {"one byte more is cut", "head -c 200001 /dev/zero | tr '\\0' a", 200'000 + 15, 0, true},
      {"standard error has its own cap", "echo hi; head -c 60000 /dev/zero | tr '\\0' e >&2", 3,
       50'000 + 15, true},
      // "a" then 100,000 two-byte characters: byte 200,000 falls inside the last one.
      {"a cut never splits a character",
       "printf a; yes \xC3\xA9 | head -n 100000 | tr -d '\\n'", 199'999 + 15, 0, true},
      {"ten megabytes on both streams at once",
       "head -c 10000000 /dev/zero | tr '\\0' o & head -c 10000000 /dev/zero | tr '\\0' e >&2; "
       "wait",
       200'000 + 15, 50'000 + 15, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = run_capture(shell(c.script));
    ASSERT_TRUE(result) << failure_of(result);
    EXPECT_EQ(result->stdout_text.size(), c.stdout_size);
    EXPECT_EQ(result->stderr_text.size(), c.stderr_size);
    EXPECT_EQ(result->truncated, c.truncated);
    EXPECT_TRUE(result->success);
    EXPECT_EQ(result->exit_code, 0);
    if (c.stdout_size > 200'000) {
      EXPECT_TRUE(result->stdout_text.ends_with(kMarker));
    }
  }
}

TEST(RunCapture, InvalidBytesBecomeReplacementCharacters) {
  const auto result = run_capture(shell("printf 'a\\377b'; printf '\\300' >&2"));
  ASSERT_TRUE(result) << failure_of(result);
  // The octal escapes give the bytes FF and C0, which UTF-8 never uses, and each turns into the
  // three bytes of U+FFFD. The literal is split before "b" because a hex escape would otherwise
  // take that letter as another digit.
  EXPECT_EQ(result->stdout_text, "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(result->stderr_text, "\xEF\xBF\xBD");
  EXPECT_TRUE(result->success);
}

TEST(RunCapture, EndingsAndFailures) {
  // A signal is -1 and no success.
  const auto killed = run_capture(shell("kill -9 $$"));
  ASSERT_TRUE(killed) << failure_of(killed);
  EXPECT_EQ(killed->exit_code, -1);
  EXPECT_FALSE(killed->success);
  EXPECT_NE(killed->to_json().find(R"("exitCode":-1,"success":false,"durationMs":)"),
            std::string::npos)
      << killed->to_json();

  // A non-zero exit is still a result with both outputs, not an error; just the success flag turns
  // false.
  const auto failed = run_capture(shell("echo out; echo err >&2; exit 3"));
  ASSERT_TRUE(failed) << failure_of(failed);
  EXPECT_EQ(failed->stdout_text, "out\n");
  EXPECT_EQ(failed->stderr_text, "err\n");
  EXPECT_EQ(failed->exit_code, 3);
  EXPECT_FALSE(failed->success);

  // A program that ends well within its time is collected.
  const auto quick = run_capture(shell("sleep 0.2; echo done", 1));
  ASSERT_TRUE(quick) << failure_of(quick);
  EXPECT_EQ(quick->stdout_text, "done\n");

  RunRequest missing;
  missing.program = "/no/such/program";
  EXPECT_EQ(failure_of(run_capture(missing)),
            "unsupported: /no/such/program not available on this device");

  // A time-out of 0 is one second, and the message names it.
  RunRequest sleeper;
  sleeper.program = "/bin/sleep";
  sleeper.arguments = {"30"};
  sleeper.timeout_secs = 0;
  EXPECT_EQ(failure_of(run_capture(sleeper)), "timeout: /bin/sleep exceeded 1s");
}

TEST(RunCapture, StandardInputAndWorkingFolder) {
  test::TempDir dir;
  // Reports three things in turn: whether standard input is a pipe, whether a line can be read
  // from it, and the working folder.
  const std::string probe = "if [ -p /dev/stdin ]; then echo pipe; else echo other; fi; "
                            "if read line; then echo \"read $line\"; else echo eof; fi; pwd";
  RunRequest none = shell(probe);
  const auto without = run_capture(none);
  ASSERT_TRUE(without) << failure_of(without);
  EXPECT_TRUE(without->stdout_text.starts_with("other\neof\n")) << without->stdout_text;

  RunRequest empty = shell(probe);
  // An empty string is not the same as no input: the program gets a pipe that ends at once, where
  // an unset value gives it something other than a pipe.
  empty.standard_input = "";
  // Made canonical because pwd may print the resolved path, which would differ if the temporary
  // folder were reached through a link.
  empty.working_folder = fs::canonical(dir.path());
  const auto closed = run_capture(empty);
  ASSERT_TRUE(closed) << failure_of(closed);
  EXPECT_EQ(closed->stdout_text, "pipe\neof\n" + fs::canonical(dir.path()).native() + "\n");

  RunRequest given = shell("cat");
  // This is 300,002 bytes, more than a pipe normally holds, and cat writes while it reads. Input
  // therefore has to be fed while output is drained, or both sides would block.
  given.standard_input = std::string(300'000, 'x') + "\xC3\xA9";
  const auto echoed = run_capture(given);
  ASSERT_TRUE(echoed) << failure_of(echoed);
  EXPECT_EQ(echoed->stdout_text.size(), 200'000 + 15);

  // A program that never reads a large input still ends at its deadline.
  RunRequest deaf = shell("sleep 30", 1);
  deaf.standard_input = std::string(10'000'000, 'y');
  EXPECT_EQ(failure_of(run_capture(deaf)), "timeout: /bin/sh exceeded 1s");

  // An absent folder and a plain file in its place give the same not_found message. The file is
  // written inside the loop, before either run starts.
  for (const fs::path& folder : {dir / "absent", dir / "file"}) {
    test::write_text(dir / "file", "x");
    RunRequest elsewhere = shell("pwd");
    elsewhere.working_folder = folder;
    EXPECT_EQ(failure_of(run_capture(elsewhere)),
              "not_found: no such file or directory: " + folder.native());
  }
}

TEST(RunCapture, BackgroundProcessesNeitherHoldTheCallNorOutliveATimeout) {
  // The background sleep keeps both outputs open; the call returns after the readers' bound.
  const auto left = run_capture(shell("sleep 600 & echo $!"));
  ASSERT_TRUE(left) << failure_of(left);
  EXPECT_TRUE(left->success);
  const pid_t stray = std::stoi(left->stdout_text);
  ::kill(stray, SIGKILL);

  test::TempDir dir;
  const fs::path pid_file = dir / "pid";
  // The process id goes to a file because a timed-out call answers with an error and no output.
  // The final wait keeps the shell alive past its one second.
  const auto timed_out =
      run_capture(shell("sleep 600 & echo $! > '" + pid_file.native() + "'; wait", 1));
  EXPECT_EQ(failure_of(timed_out), "timeout: /bin/sh exceeded 1s");
  const pid_t child = std::stoi(test::read_text(pid_file));
  EXPECT_TRUE(gone(child)) << "the background sleep outlived the time-out";
}

TEST(RunFixed, AnswersStandardOutputOrTheExitAndStandardError) {
  // Exit 1 is accepted here because standard output holds text.
  const auto empty_object = run_fixed({"/bin/sh", "-c", "printf '{}'; exit 1"}, 10, kStdoutCap);
  ASSERT_TRUE(empty_object);
  EXPECT_EQ(empty_object->text, "{}");
  EXPECT_FALSE(empty_object->truncated);

  // A standard output of blanks counts as empty, so exit 2 becomes an error. Its message keeps 400
  // of the 1,000 bytes written to standard error.
  const auto quiet =
      run_fixed({"/bin/sh", "-c", "head -c 1000 /dev/zero | tr '\\0' z >&2; echo ' ' ; exit 2"},
                10, kStdoutCap);
  ASSERT_FALSE(quiet);
  EXPECT_EQ(quiet.error().code, codes::kInternal);
  EXPECT_EQ(quiet.error().message, "/bin/sh exited 2: " + std::string(400, 'z'));

  const auto killed = run_fixed({"/bin/sh", "-c", "echo '  bye  ' >&2; kill -9 $$"}, 10, kStdoutCap);
  ASSERT_FALSE(killed);
  EXPECT_EQ(killed.error().message, "/bin/sh exited -1: bye");

  // A caller that parses JSON takes a large answer whole.
  const auto large =
      run_fixed({"/bin/sh", "-c", "head -c 300000 /dev/zero | tr '\\0' j"}, 10, kJsonStdoutCap);
  ASSERT_TRUE(large);
  EXPECT_EQ(large->text.size(), 300'000U);
  EXPECT_FALSE(large->truncated);
}

class ScrubHome : public ::testing::Test {
protected:
  // Copies each value, since later setenv calls may invalidate the pointer from getenv. An empty
  // optional records that the variable was unset, which differs from being set to nothing.
  ScrubHome() {
    for (const char* name : {"HOME", "USERPROFILE"}) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  ~ScrubHome() override {
    for (const auto& [name, value] : saved_) {
      value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
    }
  }
  static std::string scrubbed(std::string text) {
    scrub_home(text);
    return text;
  }

private:
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST_F(ScrubHome, ReplacesTheHomeFolderOnlyAsAWholeComponent) {
  ::setenv("HOME", "/home/al", 1);
  // The home path is replaced where a slash, quote, colon, white space or the end of the text
  // follows. A letter, digit or dot continues the name, so "/home/al2" and "/home/al." stay as
  // they are.
  const std::pair<const char*, const char*> cases[] = {
      {"/home/al/x", "~/x"},
      {"/home/alice/x", "/home/alice/x"},
      {"/home/al", "~"},
      {"cd '/home/al' && ls /home/al:/home/al2", "cd '~' && ls ~:/home/al2"},
      {"in /home/al\n/home/al/a /home/al/b", "in ~\n~/a ~/b"},
      {"x/home/alx /home/al.", "x/home/alx /home/al."},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(scrubbed(text), expected) << text;
  }
  ::setenv("HOME", "/home/al/", 1);
  EXPECT_EQ(scrubbed("/home/al/x"), "~/x");

  ::unsetenv("HOME");
  ::setenv("USERPROFILE", "/Users/bo", 1);
  // With HOME unset, USERPROFILE supplies the folder; with neither set, the text comes back
  // unchanged.
  EXPECT_EQ(scrubbed("/Users/bo/y"), "~/y");
  ::unsetenv("USERPROFILE");
  EXPECT_EQ(scrubbed("/Users/bo/y"), "/Users/bo/y");
}

} // namespace
} // namespace zorlan::device
