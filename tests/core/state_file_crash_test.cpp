// Every state file stays whole, old or new, when its writer is killed at any moment: a child
// process changes several state files in bursts through their writers (the lane writing behind
// while the child queues more) and is killed with SIGKILL after a random number of its own
// progress reports, so the kill lands wherever the writes happen to be. No timing is assumed.

#include "core/executor.h"
#include "core/state_file_writer.h"
#include "support/temp_dir.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace zorlan::core {
namespace {

namespace fs = std::filesystem;

constexpr int kKills = 1000;
constexpr std::array<std::string_view, 3> kFiles = {"settings.json", "user_pets/uid-1.json",
                                                    "reminders-state.json"};

// The content of version `n` of a file: a header naming the version, then a body whose length
// depends on it, then a closing line; a mixture of two versions matches neither.
std::string content(std::string_view file, std::uint64_t n) {
  const std::size_t body = 64 + (n * 7919) % 6000;
  return fmt::format("{} {}\n{}\nend {}\n", file, n, std::string(body, static_cast<char>('a' + n % 26)),
                     n);
}

std::optional<std::string> read_if_present(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The version a whole file holds; nullopt for anything else.
std::optional<std::uint64_t> whole_version(std::string_view file, const std::string& bytes) {
  const std::string prefix = std::string(file) + " ";
  if (!bytes.starts_with(prefix)) {
    return std::nullopt;
  }
  const std::size_t end = bytes.find('\n');
  std::uint64_t n = 0;
  try {
    n = std::stoull(bytes.substr(prefix.size(), end - prefix.size()));
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return bytes == content(file, n) ? std::optional(n) : std::nullopt;
}

// In the child: bursts of changes to random files, most written behind by the lane, some
// awaited; one progress byte after each burst. Never returns.
[[noreturn]] void change_until_killed(const fs::path& root, std::uint64_t first_version,
                                      unsigned seed, int progress) {
  ThreadPool lane(1, "state-files");
  StateFiles files(lane);
  std::mt19937 random(seed);
  for (std::uint64_t n = first_version;; ++n) {
    const std::size_t burst = 1 + random() % 6;
    QueuedWrite awaited;
    for (std::size_t i = 0; i < burst; ++i) {
      const std::string_view file = kFiles[random() % kFiles.size()];
      QueuedWrite queued = files.writer(root / file).queue(content(file, n));
      queued.behind();
      awaited = queued;
    }
    if (n % 3 == 0 && !awaited.wait().ok()) {
      ::_exit(2);
    }
    const char done = 1;
    if (::write(progress, &done, 1) != 1) {
      ::_exit(3);
    }
  }
}

TEST(StateFileCrash, KilledWritersLeaveEveryFileWholeAndNeverOlder) {
  test::TempDir dir;
  fs::create_directories(dir / "user_pets");
  std::array<std::uint64_t, kFiles.size()> seen{};
  for (std::size_t f = 0; f < kFiles.size(); ++f) {
    std::ofstream(dir / kFiles[f], std::ios::binary) << content(kFiles[f], 0);
  }
  std::mt19937 random(20240611);
  for (int kill = 0; kill < kKills; ++kill) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const std::uint64_t first = static_cast<std::uint64_t>(kill + 1) * 100000;
    const unsigned seed = static_cast<unsigned>(random());
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(fds[0]);
      change_until_killed(dir.path(), first, seed, fds[1]);
    }
    ::close(fds[1]);
    // Killed after a random count of bursts, with writes of later bursts under way.
    const int bursts = 1 + static_cast<int>(random() % 4);
    char byte = 0;
    int reported = 0;
    while (reported < bursts && ::read(fds[0], &byte, 1) == 1) {
      ++reported;
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(fds[0]);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the child stopped by itself with status " << status << " at kill " << kill;

    for (std::size_t f = 0; f < kFiles.size(); ++f) {
      const auto bytes = read_if_present(dir / kFiles[f]);
      ASSERT_TRUE(bytes.has_value()) << kFiles[f] << " vanished at kill " << kill;
      const auto version = whole_version(kFiles[f], *bytes);
      ASSERT_TRUE(version.has_value()) << kFiles[f] << " is torn at kill " << kill;
      EXPECT_GE(*version, seen[f]) << kFiles[f] << " went back to an older version";
      seen[f] = *version;
    }
  }
  // The kills landed while writes were under way often enough to matter: most files moved on.
  for (std::size_t f = 0; f < kFiles.size(); ++f) {
    EXPECT_GT(seen[f], 0U) << kFiles[f] << " was never rewritten";
  }
}

} // namespace
} // namespace zorlan::core
