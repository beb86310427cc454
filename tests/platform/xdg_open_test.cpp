/*
 * Runs xdg_open against small shell scripts that stand in for the opener. opener() writes one into
 * a temporary folder, xdg_open starts it with a URL, and given_url() reads back what it received;
 * exit codes, a program that keeps running and one that cannot start each lead to their own
 * result.
 */
#include "core/files.h"
#include "platform/xdg_open.h"
#include "support/temp_dir.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorlan::platform {
namespace {

using namespace std::chrono_literals;

// A stand-in for xdg-open: writes the URL it was given beside itself, then `body`.
std::string opener(const test::TempDir& dir, const std::string& name, const std::string& body) {
  const auto path = dir / name;
  // The stream is a temporary, so the file is closed before it is made executable and run.
  std::ofstream(path) << "#!/bin/sh\nprintf '%s' \"$1\" > \"$0.url\"\n" << body << "\n";
  ::chmod(path.c_str(), 0755);
  return path.string();
}

std::string given_url(const std::string& program) {
  auto text = core::read_file(program + ".url");
  return text ? *text : "";
}

TEST(XdgOpen, TellsADesktopWithoutAnApplicationFromOneThatOpenedTheFile) {
  test::TempDir dir;
  // Codes 3 and 4 both give kNoApplicationText; 2 gives the general message with the program and
  // its code.
  const struct {
    const char* name;
    int exit_code;
    bool no_application;
  } cases[] = {
      {"opened", 0, false},
      {"no-method-available", 3, true},
      {"application-failed", 4, true},
      {"file-not-found", 2, false},
  };
  for (const auto& c : cases) {
    const std::string program = opener(dir, c.name, fmt::format("exit {}", c.exit_code));
    const auto opened = xdg_open("file:///tmp/my%20cat.webm", 5s, program);
    EXPECT_EQ(given_url(program), "file:///tmp/my%20cat.webm") << c.name;
    if (c.exit_code == 0) {
      EXPECT_TRUE(opened.ok()) << c.name << ": " << opened.error();
      continue;
    }
    ASSERT_FALSE(opened.ok()) << c.name;
    EXPECT_EQ(opened.error(),
              c.no_application ? std::string(kNoApplicationText)
                               : fmt::format("{} failed with exit code {}", program, c.exit_code))
        << c.name;
  }
}

// Generic desktops keep xdg-open running while the application it started runs.
TEST(XdgOpen, AProgramStillRunningAfterTheWaitHasOpenedTheFile) {
  test::TempDir dir;
  const auto fifo = dir / "hold";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opening the fifo for reading blocks until a writer opens it, so the script outlasts the 100 ms
  // wait.
  const std::string program = opener(dir, "viewer", fmt::format("read line < '{}'", fifo.string()));
  EXPECT_TRUE(xdg_open("file:///tmp/a.png", 100ms, program).ok());
  // Lets the stand-in end.
  const int hold = ::open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(hold, 0);
  ASSERT_EQ(::write(hold, "\n", 1), 1);
  ::close(hold);
}

TEST(XdgOpen, AProgramThatCannotRunIsSaidSo) {
  test::TempDir dir;
  const auto not_there = (dir / "no-such-opener").string();
  // A path with a slash gets the bare message; a name looked up on the search path adds that it
  // was not found.
  EXPECT_EQ(xdg_open("file:///tmp/a.png", 5s, not_there).error(),
            fmt::format("failed to start {}", not_there));
  EXPECT_EQ(xdg_open("file:///tmp/a.png", 5s, "zorlan-no-such-opener").error(),
            "failed to start zorlan-no-such-opener: not found");
}

} // namespace
} // namespace zorlan::platform
